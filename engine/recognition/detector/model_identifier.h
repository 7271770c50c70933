// The engine model identifier: eight lowercase hexadecimal digits naming the card label
// set and class order that the embedded detector models were built for. Every route the
// engine builds carries it, and the detector accepts only routes that carry it.
#pragma once

#include <string>

namespace tallyrig::detector {

inline constexpr char kEngineModelIdentifier[] = "7c3e51a9";

// "label_set:" followed by the identifier (18 characters).
std::string builtinLabelSetId();

// "class_order:" followed by the identifier (20 characters).
std::string builtinClassOrderDigest();

}  // namespace tallyrig::detector
