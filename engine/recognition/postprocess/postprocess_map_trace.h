// The switch of the mapping trace: "TALLYRIG_MAP_TRACE" set to exactly "1" writes one
// debug line per tile examined and per card mapped or dropped, optionally only for
// cards whose canvas y lies within "TALLYRIG_MAP_TRACE_Y_MIN".."TALLYRIG_MAP_TRACE_Y_MAX".
#pragma once

namespace tallyrig::postprocess {

struct MapTraceSettings {
  bool enabled = false;
  bool yRangeSet = false;  // both Y variables set and non-empty
  float yMin = 0.0f;
  float yMax = 1.0f;
};

// Reads the environment now; mapPacked reads it once per process.
MapTraceSettings readMapTraceSettings();

}  // namespace tallyrig::postprocess
