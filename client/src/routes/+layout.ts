// The interface is a single-page application: the desktop host serves one page shell for every
// path and pages load their own data in the browser.
import { loadRootLayout, ROOT_LAYOUT_DEPENDENCY } from '$lib/core/shell/root-layout-load';
import type { LayoutLoad } from './$types';

export const ssr = false;
export const prerender = false;

// The address is read untracked: only a 401 needs it, and tracking it would reload the layout on
// every navigation.
export const load: LayoutLoad = ({ data, url, untrack, depends }) => {
	depends(ROOT_LAYOUT_DEPENDENCY);
	return loadRootLayout(data, untrack(() => ({ pathname: url.pathname, search: url.search })));
};
