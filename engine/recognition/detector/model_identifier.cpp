/*
 * Joins a fixed prefix to kEngineModelIdentifier, so both strings always carry the same digits.
 */
#include "recognition/detector/model_identifier.h"

namespace tallyrig::detector {

std::string builtinLabelSetId() { return std::string("label_set:") + kEngineModelIdentifier; }

std::string builtinClassOrderDigest() { return std::string("class_order:") + kEngineModelIdentifier; }

}  // namespace tallyrig::detector
