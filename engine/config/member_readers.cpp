#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

void readIntMember(const nlohmann::json& object, std::string_view key, int32_t& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr || !value->is_number_integer()) return;
  // Values beyond int64 (unsigned ones) wrap like the plain cast the documents promise.
  target = value->is_number_unsigned() ? static_cast<int32_t>(value->get<uint64_t>())
                                       : static_cast<int32_t>(value->get<int64_t>());
}

void readDoubleMember(const nlohmann::json& object, std::string_view key, double& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr || !value->is_number()) return;
  target = value->get<double>();
}

void readStringMember(const nlohmann::json& object, std::string_view key, std::string& target) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr || !value->is_string()) return;
  target = value->get<std::string>();
}

void readSchemaVersion(const nlohmann::json& root, int32_t& version, std::string& warning) {
  const nlohmann::json* value = findMember(root, "schemaVersion");
  if (value == nullptr) return;
  if (!value->is_number_integer()) {
    warning = "schemaVersion_not_integer";
    return;
  }
  int32_t read = 0;
  readIntMember(root, "schemaVersion", read);
  if (read >= 1) {
    version = read;
  } else {
    warning = "schemaVersion_not_positive";
  }
}

}  // namespace tallyrig::config
