// The page's own version, sent to the version check and shown in the about popup.
export const BUILD_VERSION = 1;
export const VERSION_TEXT = '1.0.0';
