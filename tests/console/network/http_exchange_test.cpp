// What curl itself refuses: an option it won't take ends the exchange with an
// error naming that option, and nothing is sent without it.
#include <gtest/gtest.h>

#include <string>

#include "console/network/http_exchange.h"
#include "console/network/network_error.h"
#include "curl_environment.h"

namespace deskmora {
namespace {

TEST(PerformExchange, AnOptionCurlRefusesIsAnErrorNamingIt) {
  // curl takes no option text longer than 8,000,000 bytes.
  const std::string too_long(8'000'001, 'A');
  struct Case {
    const char* description;
    std::string method;
    std::string url;
    std::string message_start;
  };
  const Case cases[] = {
      {"address", "GET", "http://127.0.0.1:9/" + too_long, "curl_easy_setopt CURLOPT_URL: "},
      {"method", too_long, "http://127.0.0.1:9/", "curl_easy_setopt CURLOPT_CUSTOMREQUEST: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    AgentRequest request;
    request.method = c.method;
    request.url = c.url;
    request.host = "127.0.0.1:9";
    ExchangeLimits limits;
    limits.success_body = 1024;
    limits.error_body = 1024;
    try {
      perform_exchange(request, 0.3, limits);
      ADD_FAILURE() << "sent without the option";
    } catch (const TeacherNetworkError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace deskmora
