#include "console/network/curl_global.h"

#include <curl/curl.h>

#include <stdexcept>
#include <string>

namespace deskmora {

CurlGlobal::CurlGlobal() {
  const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) throw std::runtime_error(std::string("curl_global_init: ") + curl_easy_strerror(code));
}

CurlGlobal::~CurlGlobal() { curl_global_cleanup(); }

}  // namespace deskmora
