/** Pages of the maker's own sites that the sign-in screens link to; they open in the system browser. */
export const TERMS_OF_SERVICE_URL = 'https://mavoli.com/terms';
export const PRIVACY_POLICY_URL = 'https://mavoli.com/privacy';
export const GETTING_STARTED_GUIDE_URL = 'https://docs.mavoli.com/getting-started';
