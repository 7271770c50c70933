// The split stage: a large raw region with low support (cards joined only by
// sparse activity, such as an animation sweeping over the table) is cut into the
// dense pieces inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pixel_rect.h"
#include "config/preprocess_settings.h"
#include "regions/point_classification.h"
#include "regions/raw_region.h"
#include "regions/region_scratch.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

// Why a raw region was or was not split.
enum class SplitDecisionCode : int32_t {
  SplitDisabled = 0,
  TooFewSamplePoints = 1,
  SupportHighEnough = 2,
  TooFewActivePoints = 3,
  SplitAttempted = 4,
};

// Diagnostic records; nothing depends on them.
struct SplitDecision {
  int32_t rawIndex = 0;
  int32_t samplePointCount = 0;
  double supportRatio = 0.0;
  SplitDecisionCode code = SplitDecisionCode::SplitDisabled;
};

struct SplitPieceCheck {
  int32_t rawIndex = 0;
  PixelRect box;
  int32_t samplePointCount = 0;
  double supportRatio = 0.0;
  bool accepted = false;
  int32_t minSamplePoints = 0;
  double minSupportRatio = 0.0;
  int32_t evidencePointCount = 0;
  bool evidenceEnabled = false;
  bool samplePointsOk = false;
  bool supportOk = false;
};

struct SplitRegionSummary {
  int32_t rawIndex = 0;
  int32_t denseComponentCount = 0;
  int32_t densePointTotal = 0;
  int32_t piecesAdded = 0;
  bool noPieceAccepted = false;
};

struct SplitCounters {
  int32_t attempts = 0;
  int32_t piecesAccepted = 0;
  int32_t regionsWithoutPiece = 0;
  int32_t passedThrough = 0;  // raw regions copied unsplit for size or support
  bool seedFlagsMatchGrid = false;
};

// Whether the splitWindowCols x splitWindowRows window around a grid point holds
// enough active points, counted over its points outside the excluded rectangles.
bool isDenseWindow(const SampleGrid& grid, const PointClassification& classification,
                   const config::PreprocessSettings& settings, int row, int column, int halfRows,
                   int halfColumns);

// Judges the candidate pieces of the one raw region being split and appends the
// accepted ones to the output, each carrying the parent's id.
class SplitPieceJudge {
 public:
  SplitPieceJudge(const SampleGrid& grid, const PointClassification& classification,
                  const config::PreprocessSettings& settings, bool evidenceEnabled,
                  int32_t rawIndex, const RawRegion& parent, std::vector<RawRegion>& output,
                  SplitCounters* counters, std::vector<SplitPieceCheck>* pieceChecks);

  bool acceptSplitPiece(const PixelRect& box);
  int acceptedCount() const { return accepted_; }

 private:
  const SampleGrid& grid_;
  const PointClassification& classification_;
  const config::PreprocessSettings& settings_;
  bool evidenceEnabled_;
  int32_t rawIndex_;
  const RawRegion& parent_;
  std::vector<RawRegion>& output_;
  SplitCounters* counters_;
  std::vector<SplitPieceCheck>* pieceChecks_;
  int accepted_ = 0;
};

// Clears splitRegions and fills it from rawRegions: pieces of split regions and
// every other region unchanged. counters, the three diagnostic lists and the work
// buffers may be null.
void splitOverlayRegions(const std::vector<RawRegion>& rawRegions,
                         std::vector<RawRegion>& splitRegions, const SampleGrid& grid,
                         const PointClassification& classification,
                         const config::PreprocessSettings& settings, bool evidenceEnabled,
                         int frameWidth, int frameHeight, SplitCounters* counters,
                         std::vector<SplitPieceCheck>* pieceChecks,
                         std::vector<SplitDecision>* decisions,
                         std::vector<SplitRegionSummary>* summaries, RegionScratch* workBuffers);

}  // namespace tallyrig::regions
