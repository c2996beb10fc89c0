import type { ParamMatcher } from '@sveltejs/kit';
import { match as isId } from './id';

// A public portal's first segment: "{organisationId}-p", the organisation's id followed by "-p".
export const match = ((param: string): param is string =>
	param.endsWith('-p') && isId(param.slice(0, -2))) satisfies ParamMatcher;

