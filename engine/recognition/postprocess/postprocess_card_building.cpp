#include "recognition/postprocess/postprocess_card_building.h"

#include <cmath>

#include "recognition/detector/card_labels.h"

namespace tallyrig::postprocess {
namespace {

bool isComputed(const detector::Letterbox& box) {
  return box.srcWidth > 0 && box.srcHeight > 0 && box.dstWidth > 0 && box.dstHeight > 0 &&
         std::isfinite(box.scale) && box.scale > 0.0f;
}

bool isUsable(const detector::RawDetection& raw) {
  return std::isfinite(raw.cx) && std::isfinite(raw.cy) && std::isfinite(raw.w) &&
         std::isfinite(raw.h) && std::isfinite(raw.score);
}

}  // namespace

SourceBox letterboxToSource(const detector::RawDetection& raw, const detector::Letterbox& letterbox) {
  if (!isComputed(letterbox)) {
    return {raw.cx - raw.w / 2.0f, raw.cy - raw.h / 2.0f, raw.w, raw.h};
  }
  // Model-input pixels back to source pixels, then to fractions of the source.
  const double dstW = letterbox.dstWidth;
  const double dstH = letterbox.dstHeight;
  const double scale = letterbox.scale;
  const double left = (static_cast<double>(raw.cx) - raw.w / 2.0) * dstW - letterbox.padLeft;
  const double top = (static_cast<double>(raw.cy) - raw.h / 2.0) * dstH - letterbox.padTop;
  SourceBox box;
  box.x = static_cast<float>(left / scale / letterbox.srcWidth);
  box.y = static_cast<float>(top / scale / letterbox.srcHeight);
  box.w = static_cast<float>(raw.w * dstW / scale / letterbox.srcWidth);
  box.h = static_cast<float>(raw.h * dstH / scale / letterbox.srcHeight);
  return box;
}

std::vector<CardDetection> buildCardDetections(const std::vector<detector::RawDetection>& raw,
                                               const detector::Letterbox& letterbox,
                                               uint64_t* invalidCounter) {
  std::vector<CardDetection> cards;
  cards.reserve(raw.size());
  for (const detector::RawDetection& detection : raw) {
    const char* label = detector::cardLabelOf(detection.classId);
    if (!isUsable(detection) || label == nullptr || *label == '\0') {
      if (invalidCounter != nullptr) *invalidCounter += 1;
      continue;
    }
    const SourceBox box = letterboxToSource(detection, letterbox);
    CardDetection card;
    card.label = label;
    card.confidence = detection.score;
    card.x = box.x;
    card.y = box.y;
    card.w = box.w;
    card.h = box.h;
    card.classId = detection.classId;
    cards.push_back(std::move(card));
  }
  return cards;
}

}  // namespace tallyrig::postprocess
