/*
 * TallyRig engine: the C-style interface, usable from C and C++.
 *
 * A host creates one handle, initialises it once with the engine configuration
 * document, sets a game with a game configuration document whenever counting
 * starts, then feeds one frame at a time; every accepted frame is answered with a
 * frame result document (JSON). No exception leaves these functions: a failure is
 * an integer code or a null result, and the handle keeps a last-error document
 * {"code":..,"message":..,"detail":..} until a later call replaces or clears it.
 *
 * Calls on one handle must come one at a time; each runs on the caller's thread.
 * Texts returned by tallyrig_feed and tallyrig_last_error belong to the caller and
 * are released only with tallyrig_free_string.
 */
#ifndef TALLYRIG_H
#define TALLYRIG_H

#if defined(__GNUC__)
#define TALLYRIG_API __attribute__((visibility("default")))
#else
#define TALLYRIG_API
#endif

#ifdef __cplusplus
#include <cstdint>

namespace tallyrig::api {

struct EngineHandle;

/* One frame: 4 bytes per pixel in R, G, B, A order; the pixels must stay valid and
 * unchanged until tallyrig_feed returns. */
struct EngineFrame {
  const uint8_t* pixels;  /* first byte of the top row */
  int32_t width;          /* 1..65536 */
  int32_t height;         /* 1..65536 */
  int32_t rowStride;      /* bytes from one row to the next, 4 x width..1,048,576 */
  int64_t timestampMs;    /* the host's clock, milliseconds */
};

}  // namespace tallyrig::api

typedef tallyrig::api::EngineHandle tallyrig_handle;
typedef tallyrig::api::EngineFrame tallyrig_frame;

extern "C" {
#else
#include <stdint.h>

typedef struct tallyrig_handle tallyrig_handle;

typedef struct tallyrig_frame {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t rowStride;
  int64_t timestampMs;
} tallyrig_frame;
#endif

/* Result codes of tallyrig_init and tallyrig_set_game, and the "code" of the
 * last-error document. The functions return them as int. */
typedef enum tallyrig_result {
  TALLYRIG_OK = 0,                  /* success */
  TALLYRIG_NOT_INITIALIZED = 1,     /* the engine configuration has not been set */
  TALLYRIG_INVALID_JSON = 2,        /* invalid JSON, a document that does not parse, an exception */
  TALLYRIG_INVALID_TURN_PROMPT = 3, /* invalid turn-prompt configuration */
  TALLYRIG_MODEL_LOAD_FAILED = 4,   /* a model could not be loaded */
  TALLYRIG_SCRIPT_FAILED = 5,       /* a script failed to load or run */
  TALLYRIG_INVALID_ARGUMENT = 7,    /* null handle or invalid frame */
  TALLYRIG_NOT_READY = 8            /* no game set, no result, or the feed failed */
} tallyrig_result;

/* A new handle, or null when it cannot be built. */
TALLYRIG_API tallyrig_handle* tallyrig_create(void);

/* Null is allowed. */
TALLYRIG_API void tallyrig_destroy(tallyrig_handle* handle);

/* Engine configuration document (NUL-terminated UTF-8 JSON). */
TALLYRIG_API int tallyrig_init(tallyrig_handle* handle, const char* engineConfigJson);

/* Game configuration document (NUL-terminated UTF-8 JSON). */
TALLYRIG_API int tallyrig_set_game(tallyrig_handle* handle, const char* gameConfigJson);

/* The frame result document, or null on failure (see tallyrig_last_error). */
TALLYRIG_API char* tallyrig_feed(tallyrig_handle* handle, const tallyrig_frame* frame);

/* A copy of the last-error document, or null when there is none. */
TALLYRIG_API char* tallyrig_last_error(tallyrig_handle* handle);

/* Releases a text from tallyrig_feed or tallyrig_last_error; null is allowed. */
TALLYRIG_API void tallyrig_free_string(char* text);

#ifdef __cplusplus
}
#endif

#endif /* TALLYRIG_H */
