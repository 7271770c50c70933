// The display shown when the card-tracking script gives none.
#pragma once

#include "tracking/business_frame_request.h"
#include "tracking/display_model.h"

namespace tallyrig::tracking {

// Only the available-card-labels override: the display texts of this frame's cards in
// recognition order (an empty list without cards); nothing else is set.
DisplayModel makeFallbackDisplay(const BusinessFrameRequest& request);

}  // namespace tallyrig::tracking
