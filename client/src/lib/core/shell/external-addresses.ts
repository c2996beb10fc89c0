/**
 * Addresses outside the program that the shell opens in the system browser or mail client.
 * Placeholders of the maker until the real ones are decided; kept together so they change in one place.
 */
export const DOCUMENTATION_URL = 'https://docs.mavoli.example/';
export const WEBSITE_URL = 'https://www.mavoli.example/';
export const HELP_CENTER_URL = 'https://help.mavoli.example/';
export const SUPPORT_EMAIL = 'support@mavoli.example';
export const BUG_REPORT_SUBJECT = 'Bug report: Mavoli desktop';
