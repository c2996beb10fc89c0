/**
 * Links handed to the program from outside (`mavoli://...`). The host reports them with two
 * events: "deep-link-received" carries one link, "deep-link://new-url" a list of them.
 */
export const DEEP_LINK_RECEIVED = 'deep-link-received';
export const DEEP_LINK_NEW_URL = 'deep-link://new-url';
