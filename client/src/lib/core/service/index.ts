/**
 * Service access for pages and tools: `call` for operations, `loadPage` for page data, `hostCommand`
 * for the desktop host's commands. Nothing outside this folder reaches the transport directly.
 */
export {
	failureText,
	fieldErrorsOf,
	isRecord,
	serviceAnswer,
	successText,
	type ServiceAnswer
} from './answer';
export {
	call,
	withQuery,
	type CallOptions,
	type FailureCause,
	type Method,
	type QueryValue,
	type ServiceFailure,
	type ServiceResult,
	type ServiceSuccess
} from './call';
export { hostCommand, hostErrorText, type HostResult } from './host';
export { loadPage, PAGE_LOAD_TIMEOUT_MS, type Lazy, type LoadedPageData, type PageResult } from './load';
export { downloadFile, fetchFile, getApiBaseUrl, resolveApiUrl } from './transport';
