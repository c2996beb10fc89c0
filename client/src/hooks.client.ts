export { handleError, init } from '$lib/core/hooks.client';
