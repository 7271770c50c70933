/*
 * Hands out one static table of the linked functions, filled by position: swapping init and
 * setGame would still compile.
 */
#include "engine_api.h"

const EngineApi& linkedEngineApi() {
  static const EngineApi api{tallyrig_create, tallyrig_destroy,     tallyrig_init,        tallyrig_set_game,
                             tallyrig_feed,   tallyrig_last_error, tallyrig_free_string};
  return api;
}
