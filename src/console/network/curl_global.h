// libcurl's process-wide state. curl_global_init is not safe to race with
// any other curl call on every platform and build, so a program that uses
// the agent client makes one CurlGlobal in main(), before any worker thread
// starts, and keeps it until the workers have ended.
#pragma once

namespace deskmora {

class CurlGlobal {
 public:
  // curl_global_init(CURL_GLOBAL_DEFAULT). Throws std::runtime_error naming
  // the call and curl's description of the failure.
  CurlGlobal();
  // curl_global_cleanup.
  ~CurlGlobal();
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace deskmora
