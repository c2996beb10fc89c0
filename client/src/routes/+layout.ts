// The interface is a single-page application: the desktop host serves one page shell for every
// path and pages load their own data in the browser.
export const ssr = false;
export const prerender = false;
