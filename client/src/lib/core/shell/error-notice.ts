/**
 * Title and explanation of the error page by status.
 */

export interface ErrorNotice {
	title: string;
	description: string;
}

const NOTICES: Readonly<Record<number, ErrorNotice>> = {
	404: { title: 'Page Not Found', description: "The page you're looking for doesn't exist." },
	403: { title: 'Access Denied', description: "You don't have permission to access this resource." },
	410: { title: 'Link Expired', description: 'This link has expired and is no longer accessible.' },
	500: { title: 'Server Error', description: 'Something went wrong. Please try again later.' }
};

const FALLBACK: ErrorNotice = {
	title: 'Something went wrong',
	description: 'Please try again or contact support if the problem persists.'
};

export function errorNotice(status: number): ErrorNotice {
	return NOTICES[status] ?? FALLBACK;
}

/**
 * Inside the native containers a server error outside sign-in usually means the session is gone;
 * the sign-in page is the way back. Not for a user known to be signed in: the sign-in page would
 * hand them straight back to the failing page, round and round.
 */
export function nativeErrorRedirect(
	status: number,
	pathname: string,
	native: boolean,
	signedIn: boolean
): string | null {
	if (!native || signedIn || status !== 500) return null;
	const first = pathname.split('/').find((segment) => segment !== '');
	return first === 'auth' ? null : '/auth';
}
