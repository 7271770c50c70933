// The display shown when the card-tracking script gives none.
#pragma once

#include "rules/display_model.h"
#include "scripting/business_frame_request.h"

namespace tallyrig::business {

// Only the available-card-labels override: the display texts of this frame's cards in
// recognition order (an empty list without cards); nothing else is set.
DisplayModel makeFallbackDisplay(const BusinessFrameRequest& request);

}  // namespace tallyrig::business
