import type { ParamMatcher } from '@sveltejs/kit';

// Organisation and project ids are UUIDs (any version) or plain numbers. Matching only those keeps
// "/{organisationId}" from taking other top-level paths (public "-p" links, stray files) that no
// static route claims.
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const NUMERIC = /^[0-9]{1,18}$/;

export const match = ((param: string): param is string =>
	UUID.test(param) || NUMERIC.test(param)) satisfies ParamMatcher;
