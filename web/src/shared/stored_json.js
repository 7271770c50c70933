// Reading and writing one JSON object under a local-storage key; anything unreadable
// counts as an empty object so that the pages fall back to their defaults.
export function readStoredObject(storage, key) {
  try {
    const parsed = JSON.parse(storage?.getItem(key) ?? 'null');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function writeStoredObject(storage, key, value) {
  try {
    storage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}
