/*
 * Looks up single JSON members and copies them out only when their type fits. The status readers
 * hold the type tests for booleans and numbers, and their plain counterparts just drop the status.
 * All lookups go through findMember, so a parent that is not an object behaves like one without
 * the member.
 */
#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

// Values beyond int64 (unsigned ones) wrap like the plain cast the documents promise.
int32_t toInt32(const nlohmann::json& integer) {
  // The parser stores non-negative integers as unsigned, so both branches are in use. Narrowing
  // keeps the low 32 bits: 4294967301 becomes 5.
  return integer.is_number_unsigned() ? static_cast<int32_t>(integer.get<uint64_t>())
                                      : static_cast<int32_t>(integer.get<int64_t>());
}

}  // namespace

const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // The pointer leads into the document itself, so it is valid only while that document lives and
  // the member is not removed.
  return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* findObjectMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = findMember(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

void readIntMember(const nlohmann::json& object, std::string_view key, int32_t& target) {
  readIntStatus(object, key, target);
}

void readBoolMember(const nlohmann::json& object, std::string_view key, bool& target) {
  readBoolStatus(object, key, target);
}

MemberStatus readBoolStatus(const nlohmann::json& object, std::string_view key, bool& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr) return MemberStatus::kMissing;
  if (!value->is_boolean()) return MemberStatus::kWrongType;
  target = value->get<bool>();
  return MemberStatus::kRead;
}

MemberStatus readIntStatus(const nlohmann::json& object, std::string_view key, int32_t& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr) return MemberStatus::kMissing;
  // True for signed and unsigned integers alike, but not for 4.0, which the parser stores as
  // floating point.
  if (!value->is_number_integer()) return MemberStatus::kWrongType;
  target = toInt32(*value);
  return MemberStatus::kRead;
}

MemberStatus readDoubleStatus(const nlohmann::json& object, std::string_view key, double& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr) return MemberStatus::kMissing;
  // Accepts integers as well, so 1 is read as 1.0.
  if (!value->is_number()) return MemberStatus::kWrongType;
  target = value->get<double>();
  return MemberStatus::kRead;
}

void readDoubleMember(const nlohmann::json& object, std::string_view key, double& target) {
  readDoubleStatus(object, key, target);
}

void readStringMember(const nlohmann::json& object, std::string_view key, std::string& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr || !value->is_string()) return;
  // Makes a copy, so the target outlives the document; an empty string counts as given and
  // overwrites the old text.
  target = value->get<std::string>();
}

void readSchemaVersion(const nlohmann::json& root, int32_t& version, std::string& warning) {
  const nlohmann::json* value = findMember(root, "schemaVersion");
  if (value == nullptr) return;
  if (!value->is_number_integer()) {
    warning = "schemaVersion_not_integer";
    return;
  }
  // Read into a local first, so that a refused number such as 0 or -2 never reaches version.
  int32_t read = 0;
  readIntMember(root, "schemaVersion", read);
  if (read >= 1) {
    version = read;
  } else {
    warning = "schemaVersion_not_positive";
  }
}

}  // namespace tallyrig::config
