// Addresses the pages link to. The remote service's own pages are not known to
// this build; an empty address shows as not configured.
export const PAGE_ADDRESSES = {
  agreement: import.meta.env?.VITE_TALLYRIG_AGREEMENT_URL || '',
  privacy: import.meta.env?.VITE_TALLYRIG_PRIVACY_URL || '',
  help: import.meta.env?.VITE_TALLYRIG_HELP_URL || '',
  download: import.meta.env?.VITE_TALLYRIG_DOWNLOAD_URL || '',
};
