/* A C host of the engine library: the header compiles as C and one frame goes
 * through create, init, set game, feed, last error and destroy. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tallyrig.h"

static int failures = 0;

/* Counts a failure and goes on, so one run reports every failed check; main turns the count into
   the exit status. */
static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(void) {
  unsigned char pixels[4 * 4 * 2];
  tallyrig_frame frame;
  tallyrig_handle* handle = tallyrig_create();
  char* text;

  memset(pixels, 0, sizeof pixels);
  frame.pixels = pixels;
  frame.width = 4;
  frame.height = 2;
  /* Bytes per row: 4 pixels of 4 bytes; two such rows fill the 32-byte buffer. */
  frame.rowStride = 16;
  frame.timestampMs = 0;

  check(handle != NULL, "create");
  check(tallyrig_init(handle, "{\"inference\":{\"numThreads\":2}}") == TALLYRIG_OK, "init");
  check(tallyrig_set_game(handle, "{}") == TALLYRIG_OK, "set game");
  text = tallyrig_feed(handle, &frame);
  /* The NULL test comes first because strncmp must not get a null pointer; 16 is the length of the
     expected prefix. */
  check(text != NULL && strncmp(text, "{\"frameIndex\":0,", 16) == 0, "feed");
  /* The caller owns returned strings and gives them back through the library, not free(). */
  tallyrig_free_string(text);
  check(tallyrig_last_error(handle) == NULL, "no error after a successful feed");

  /* A refused frame yields only NULL; the reason is fetched separately through
     tallyrig_last_error. */
  check(tallyrig_feed(handle, NULL) == NULL, "null frame refused");
  text = tallyrig_last_error(handle);
  check(text != NULL && strcmp(text, "{\"code\":7,\"message\":\"invalid_frame\",\"detail\":\"frame_null\"}") == 0,
        "last error");
  tallyrig_free_string(text);

  check(tallyrig_init(NULL, "{}") == TALLYRIG_INVALID_ARGUMENT, "null handle");
  tallyrig_destroy(handle);
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
