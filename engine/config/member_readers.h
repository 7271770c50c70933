// Lenient member readers shared by both configuration documents: a member that is
// missing or of another JSON type leaves the target as it was, without a message.
// "Integer" means a JSON number written without fraction or exponent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tallyrig::config {

// A JSON integer becomes int32 by a plain conversion (no overflow check).
void readIntMember(const nlohmann::json& object, std::string_view key, int32_t& target);

// Any JSON number.
void readDoubleMember(const nlohmann::json& object, std::string_view key, double& target);

void readStringMember(const nlohmann::json& object, std::string_view key, std::string& target);

void readBoolMember(const nlohmann::json& object, std::string_view key, bool& target);

// The member, or null when object is not an object or lacks it.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key);

// The member when it is a JSON object, else null.
const nlohmann::json* findObjectMember(const nlohmann::json& object, std::string_view key);

// Readers that say what they found; the target is written only on kRead.
enum class MemberStatus { kMissing = 0, kRead = 1, kWrongType = 2 };

MemberStatus readBoolStatus(const nlohmann::json& object, std::string_view key, bool& target);
MemberStatus readIntStatus(const nlohmann::json& object, std::string_view key, int32_t& target);
MemberStatus readDoubleStatus(const nlohmann::json& object, std::string_view key, double& target);

// "schemaVersion": a positive integer is taken; otherwise the version stays and the
// warning says why ("schemaVersion_not_positive", "schemaVersion_not_integer").
void readSchemaVersion(const nlohmann::json& root, int32_t& version, std::string& warning);

}  // namespace tallyrig::config
