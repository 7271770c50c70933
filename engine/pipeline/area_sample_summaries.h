// Turning a frame's probe outcomes and final regions into the summaries of the
// special areas whose scans are acknowledged, and counting the recognised cards
// that belong to a summarised area.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/area_sample_summary.h"
#include "recognition/planning/detector_input_plan.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::pipeline {

AreaSampleSummary copyAreaSampleSummary(const AreaSampleSummary& summary);

// A card belongs to the area when its rounded box overlaps the summary's box, or,
// with a packed plan, when it was read from a tile of that area (same track id,
// same region id, or overlapping the tile's source rectangle).
int32_t countSummaryCards(const std::vector<postprocess::CardDetection>& cards, const AreaSampleSummary& summary,
                          int32_t frameWidth, int32_t frameHeight,
                          const std::optional<planning::DetectorInputPlan>& plan);

}  // namespace tallyrig::pipeline
