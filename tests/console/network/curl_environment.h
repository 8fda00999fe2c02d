// libcurl's global state for the whole test program, made before the first
// test as the shipped programs make it first thing in main().
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "console/network/curl_global.h"

namespace testing_support {

class CurlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { curl_.emplace(); }
  void TearDown() override { curl_.reset(); }

 private:
  std::optional<deskmora::CurlGlobal> curl_;
};

// Registered once per program, however many of its files include this.
inline ::testing::Environment* const curl_environment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace testing_support
