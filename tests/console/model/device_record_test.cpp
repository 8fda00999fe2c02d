// Field rules of DeviceRecord: every member of a device description alone,
// fallbacks for false-like or unusable values, key, identity and supports.
#include "console/model/device_record.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "lan_protocol/json_reader.h"

namespace deskmora {
namespace {

using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

constexpr const char* SOURCE = "192.0.2.7";  // only a text here; nothing is sent

Object object_from(const std::string& json) {
  auto object = lan_protocol::read_json_object(json);
  EXPECT_TRUE(object.has_value()) << json;
  return object.value_or(Object{});
}

struct PortCase {
  const char* description;
  const char* control_port_json;  // nullptr: member absent
  int expected;
};

void PrintTo(const PortCase& row, std::ostream* out) { *out << row.description; }

class ControlPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ControlPortTest, ReadsOrFallsBack) {
  const PortCase& c = GetParam();
  Object device;
  if (c.control_port_json != nullptr) device = object_from(std::string("{\"control_port\":") + c.control_port_json + "}");
  EXPECT_EQ(DeviceRecord::from_payload(SOURCE, device, 0.0).port, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlPortTest,
    ::testing::Values(PortCase{"integer", "50000", 50000}, PortCase{"digit string", "\"47831\"", 47831},
                      PortCase{"padded string with sign", "\" +2000 \"", 2000},
                      PortCase{"thai digits", "\"\xe0\xb9\x95\xe0\xb9\x90\xe0\xb9\x90\xe0\xb9\x90\"", 5000},
                      PortCase{"float truncated", "47831.7", 47831}, PortCase{"lowest", "1024", 1024},
                      PortCase{"highest", "65535", 65535}, PortCase{"80 replaced", "80", 47832},
                      PortCase{"1023 replaced", "1023", 47832}, PortCase{"65536 replaced", "65536", 47832},
                      PortCase{"negative", "-5000", 47832}, PortCase{"huge", "123456789012345678901234567890", 47832},
                      PortCase{"null", "null", 47832}, PortCase{"text", "\"abc\"", 47832},
                      PortCase{"true reads as 1", "true", 47832}, PortCase{"NaN", "NaN", 47832},
                      PortCase{"array", "[5000]", 47832}, PortCase{"absent", nullptr, 47832}),
    [](const ::testing::TestParamInfo<PortCase>& row) {
      std::string name = row.param.description;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

struct CountCase {
  const char* monitor_count_json;  // nullptr: absent
  int expected;
};

TEST(DeviceRecordTest, MonitorCountIsClampedOrDefaulted) {
  const CountCase cases[] = {{"0", 1},     {"-3", 1},       {"1", 1},       {"16", 16},  {"17", 16},
                             {"\"2\"", 2}, {"2.9", 2},      {"null", 1},    {nullptr, 1}, {"\"two\"", 1},
                             {"true", 1},  {"99999999999999999999999", 16}, {"-Infinity", 1}};
  for (const CountCase& c : cases) {
    Object device;
    if (c.monitor_count_json != nullptr) device = object_from(std::string("{\"monitor_count\":") + c.monitor_count_json + "}");
    EXPECT_EQ(DeviceRecord::from_payload(SOURCE, device, 0.0).monitor_count, c.expected)
        << (c.monitor_count_json ? c.monitor_count_json : "absent");
  }
}

struct TextCase {
  const char* value_json;  // nullptr: absent
  const char* expected;    // nullptr: the field's default
};

TEST(DeviceRecordTest, TextFieldsTakeTextFormsOrDefaults) {
  const TextCase cases[] = {
      {"\"  Lab PC 01 \"", "  Lab PC 01 "},  // strings stay untrimmed
      {"\"\xe0\xb8\x99\xe0\xb8\xb1\xe0\xb8\x81\xe0\xb9\x80\xe0\xb8\xa3\xe0\xb8\xb5\xe0\xb8\xa2\xe0\xb8\x99\"",
       "\xe0\xb8\x99\xe0\xb8\xb1\xe0\xb8\x81\xe0\xb9\x80\xe0\xb8\xa3\xe0\xb8\xb5\xe0\xb8\xa2\xe0\xb8\x99"},
      {"42", "42"},
      {"-7", "-7"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"2.5", "2.5"},
      {"1e16", "1e+16"},
      {"100.0", "100.0"},
      {"true", "True"},
      {"NaN", "nan"},
      {"Infinity", "inf"},
      {"-Infinity", "-inf"},
      {"[1,\"a\"]", "[1,\"a\"]"},
      {"{\"x\":1}", "{\"x\":1}"},
      {"\"0\"", "0"},
      {"\"false\"", "false"},
      {"false", nullptr},
      {"0", nullptr},
      {"0.0", nullptr},
      {"-0.0", nullptr},
      {"\"\"", nullptr},
      {"[]", nullptr},
      {"{}", nullptr},
      {"null", nullptr},
      {nullptr, nullptr},
  };
  const std::pair<const char*, std::string DeviceRecord::*> fields[] = {
      {"computer_name", &DeviceRecord::computer_name}, {"school_name", &DeviceRecord::school_name},
      {"room_name", &DeviceRecord::room_name},         {"student_name", &DeviceRecord::student_name},
      {"app_version", &DeviceRecord::app_version},     {"device_id", &DeviceRecord::device_id}};
  for (const TextCase& c : cases) {
    for (const auto& [field, member] : fields) {
      Object device;
      if (c.value_json != nullptr) device = object_from(std::string("{\"") + field + "\":" + c.value_json + "}");
      const DeviceRecord r = DeviceRecord::from_payload(SOURCE, device, 0.0);
      const std::string& got = r.*member;
      const std::string fallback = std::string(field) == "computer_name" ? SOURCE : "";
      EXPECT_EQ(got, c.expected != nullptr ? std::string(c.expected) : fallback)
          << field << " = " << (c.value_json ? c.value_json : "absent");
    }
  }
}

struct FlagCase {
  const char* value_json;  // nullptr: absent
  bool expected;
};

TEST(DeviceRecordTest, BooleansFollowJsonTruth) {
  const FlagCase cases[] = {{"true", true},    {"false", false},   {"\"false\"", true}, {"\"0\"", true},
                            {"1", true},       {"0", false},       {"0.0", false},      {"\"\"", false},
                            {"[]", false},     {"{}", false},      {"[0]", true},       {"NaN", true},
                            {"null", false},   {nullptr, false}};
  for (const FlagCase& c : cases) {
    const std::pair<const char*, bool DeviceRecord::*> fields[] = {
        {"logged_in", &DeviceRecord::logged_in}, {"remote_control_active", &DeviceRecord::remote_control_active}};
    for (const auto& [field, member] : fields) {
      Object device;
      if (c.value_json != nullptr) device = object_from(std::string("{\"") + field + "\":" + c.value_json + "}");
      const DeviceRecord r = DeviceRecord::from_payload(SOURCE, device, 0.0);
      const bool got = r.*member;
      EXPECT_EQ(got, c.expected) << field << " = " << (c.value_json ? c.value_json : "absent");
    }
  }
}

struct CapabilityCase {
  const char* value_json;
  std::vector<std::string> expected;
};

TEST(DeviceRecordTest, CapabilitiesKeepStringElementsInOrder) {
  const CapabilityCase cases[] = {
      {"[\"remote_assistance\",5,null]", {"remote_assistance"}},
      {"\"remote_assistance\"", {}},
      {"[\"b\",\"a\",\"b\",{\"c\":1},[\"d\"]]", {"b", "a", "b"}},
      {"[]", {}},
      {"null", {}},
      {"{\"remote_assistance\":true}", {}},
      {"[\"\",\"x\"]", {"", "x"}},
  };
  for (const CapabilityCase& c : cases) {
    const DeviceRecord r =
        DeviceRecord::from_payload(SOURCE, object_from(std::string("{\"capabilities\":") + c.value_json + "}"), 0.0);
    EXPECT_EQ(r.capabilities, c.expected) << c.value_json;
  }
}

TEST(DeviceRecordTest, SupportsMatchesExactly) {
  const DeviceRecord r = DeviceRecord::from_payload(
      SOURCE, object_from("{\"capabilities\":[\"remote_assistance\",5,null,\"Screen\"]}"), 0.0);
  EXPECT_TRUE(r.supports("remote_assistance"));
  EXPECT_TRUE(r.supports("Screen"));
  EXPECT_FALSE(r.supports("Remote_Assistance"));
  EXPECT_FALSE(r.supports("screen"));
  EXPECT_FALSE(r.supports("remote_assistance "));
  EXPECT_FALSE(r.supports(""));
}

TEST(DeviceRecordTest, FullDescriptionFillsEveryFieldInOrder) {
  const Object device = object_from(
      "{\"control_port\":48000,\"computer_name\":\"PC-01\",\"school_name\":\"School\",\"room_name\":\"Lab 2\","
      "\"student_name\":\"Somchai\",\"logged_in\":true,\"app_version\":\"2.1.0\",\"device_id\":\"ID-9\","
      "\"monitor_count\":2,\"capabilities\":[\"remote_assistance\"],\"remote_control_active\":true,"
      "\"address\":\"10.9.9.9\",\"extra\":[1,2]}");
  const DeviceRecord r = DeviceRecord::from_payload("127.0.0.9", device, 123.25);
  const DeviceRecord expected{"127.0.0.9", 48000, "PC-01", "School", "Lab 2", "Somchai", true, "2.1.0",
                              123.25,      "ID-9", 2,      {"remote_assistance"}, true};
  EXPECT_EQ(r, expected);
  EXPECT_EQ(r.key().text(), "127.0.0.9:48000");
}

// A key and an identity are made on purpose only, and never stand in for
// each other or for plain text.
static_assert(!std::is_convertible_v<std::string, DeviceKey>);
static_assert(!std::is_convertible_v<std::string, DeviceIdentity>);
static_assert(!std::is_convertible_v<DeviceKey, DeviceIdentity>);
static_assert(!std::is_convertible_v<DeviceIdentity, DeviceKey>);
static_assert(!std::is_convertible_v<DeviceKey, std::string>);

TEST(DeviceRecordTest, KeysCompareAndHashAsTheirText) {
  const DeviceKey a("127.0.0.1:47832"), also_a(std::string("127.0.0.1:") + "47832"), b("127.0.0.2:47832");
  EXPECT_EQ(a, also_a);
  EXPECT_LT(a, b);
  EXPECT_EQ(std::hash<DeviceKey>{}(a), std::hash<DeviceKey>{}(also_a));
}

TEST(DeviceRecordTest, EmptyDescriptionGivesDefaults) {
  const DeviceRecord r = DeviceRecord::from_payload("127.0.0.5", Object{}, 7.0);
  const DeviceRecord expected{"127.0.0.5", 47832, "127.0.0.5", "", "", "", false, "", 7.0, "", 1, {}, false};
  EXPECT_EQ(r, expected);
  EXPECT_EQ(r.identity().text(), "||127.0.0.5");
  EXPECT_EQ(r.key().text(), "127.0.0.5:47832");
}

struct IdentityCase {
  const char* description_json;
  const char* expected;
};

TEST(DeviceRecordTest, IdentityPrefersDeviceIdElseLoweredNames) {
  const IdentityCase cases[] = {
      {"{\"device_id\":\"AbC-01\",\"school_name\":\"S\",\"room_name\":\"R\",\"computer_name\":\"C\"}", "AbC-01"},
      {"{\"school_name\":\"North SCHOOL\",\"room_name\":\"Lab A\",\"computer_name\":\"PC-01\"}",
       "north school|lab a|pc-01"},
      {"{\"school_name\":\"S\",\"room_name\":\"R\"}", "s|r|127.0.0.5"},
      {"{\"school_name\":\"S\",\"room_name\":\"R\",\"computer_name\":\"\"}", "s|r|127.0.0.5"},
      {"{\"device_id\":\"\",\"computer_name\":\"\xc4\xb0STANBUL\"}", "||i\xcc\x87stanbul"},  // full lower case
      {"{\"computer_name\":\"\xce\x9f\xce\x94\xce\x9f\xce\xa3\"}", "||\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},  // final sigma
      {"{\"device_id\":0,\"computer_name\":\"PC\"}", "||pc"},
      {"{\"device_id\":17,\"computer_name\":\"PC\"}", "17"},
  };
  for (const IdentityCase& c : cases) {
    EXPECT_EQ(DeviceRecord::from_payload("127.0.0.5", object_from(c.description_json), 0.0).identity().text(), c.expected)
        << c.description_json;
  }
}

TEST(DeviceRecordTest, SameDeviceIdSharesIdentityAcrossAddresses) {
  const Object device = object_from("{\"device_id\":\"dev-1\",\"computer_name\":\"A\"}");
  const DeviceRecord a = DeviceRecord::from_payload("127.0.0.1", device, 0.0);
  const DeviceRecord b = DeviceRecord::from_payload("127.0.0.2", device, 0.0);
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_NE(a.key(), b.key());
  const DeviceRecord upper =
      DeviceRecord::from_payload("127.0.0.1", object_from("{\"school_name\":\"S\",\"computer_name\":\"PC\"}"), 0.0);
  const DeviceRecord lower =
      DeviceRecord::from_payload("127.0.0.2", object_from("{\"school_name\":\"s\",\"computer_name\":\"pc\"}"), 0.0);
  EXPECT_EQ(upper.identity(), lower.identity());
}

TEST(DeviceRecordTest, SafeHelpersTakeDefaultsForAbsentValues) {
  EXPECT_EQ(DeviceRecord::_safe_port(nullptr, 1234), 1234);
  EXPECT_EQ(DeviceRecord::_safe_count(nullptr, 3, 16), 3);
  const Value big(static_cast<std::int64_t>(40));
  EXPECT_EQ(DeviceRecord::_safe_count(&big, 1, 8), 8);
  const Value nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(DeviceRecord::_safe_count(&nan, 4, 16), 4);
}

}  // namespace
}  // namespace deskmora
