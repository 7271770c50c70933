// Local-storage keys shared by the main page and the overlay.

// The main page's persisted store (deck choice, display options, user id).
export const APP_STORE_KEY = 'tallyrig-app-v1';
// The overlay's pinned state lives apart: the main page saves its store whole, which
// would drop a field the overlay had written into it.
export const OVERLAY_PIN_KEY = 'tallyrig-overlay-pin-v1';
// Address of the remote service, for users who run their own.
export const SERVICE_HOST_KEY = 'tallyrig-service-host';
