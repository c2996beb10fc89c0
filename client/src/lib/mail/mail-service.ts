/**
 * Mail's service calls. Each returns `{ ok, value }` or `{ ok: false, error }` with mail's own
 * failure text (or the service's message) and never throws; what to show and reload is the
 * caller's.
 */
import { z } from 'zod';
import { call, fetchFile, loadPage, withQuery, type ServiceResult } from '$lib/core/service';
import { saveServiceFile } from '$lib/shared/storage/show';
import { attachmentSchema, type MailForm } from './compose/mail-form';
import {
	choiceSchema,
	EMPTY_INBOX,
	inboxAnswerSchema,
	storedAttachmentSchema,
	type Choice,
	type ComposeQuery,
	type InboxData,
	type MailScope
} from './mail-data';

const part = encodeURIComponent;

export type RegisterKind = 'inbox' | 'drafts';

export function registerPath({ organisationId, projectId }: MailScope, kind: RegisterKind): string {
	return `/api/project/${part(organisationId)}/${part(projectId)}/mail/${kind}`;
}

/** The inbox or drafts page data: the service's answer, else empty lists. */
export async function loadRegister(scope: MailScope, kind: RegisterKind): Promise<InboxData> {
	const result = await loadPage(null, {
		path: registerPath(scope, kind),
		schema: inboxAnswerSchema,
		defaults: { ...EMPTY_INBOX },
		select: (answer) => answer.inboxData
	});
	const data = result.data;
	return { items: data.items, mailStatuses: data.mailStatuses, mailTypes: data.mailTypes };
}

// ---- status and response ---------------------------------------------------------------------

const ok = z.looseObject({ success: z.literal(true), message: z.string().nullish() });

const mailPath = ({ organisationId, projectId }: MailScope, id: string) => `/api/${part(organisationId)}/${part(projectId)}/mail/${part(id)}`;

export async function setStatus(scope: MailScope, id: string, status: string | null): Promise<ServiceResult<unknown>> {
	return call(mailPath(scope, id), ok, { method: 'PATCH', json: { status }, failure: 'Failed to update status' });
}

export async function setResponse(scope: MailScope, id: string, response: string | null, responseDate: string | null): Promise<ServiceResult<unknown>> {
	return call(mailPath(scope, id), ok, { method: 'PATCH', json: { response, responseDate }, failure: 'Failed to update response' });
}

const statusesAnswer = z.looseObject({ success: z.literal(true), statuses: z.array(choiceSchema) });

export async function projectStatuses({ organisationId, projectId }: MailScope): Promise<ServiceResult<Choice[]>> {
	const result = await call(`/api/mail/${part(organisationId)}/${part(projectId)}/statuses`, statusesAnswer, { failure: 'Failed to load mail statuses' });
	return result.ok ? { ...result, value: result.value.statuses } : result;
}

export const statusChangeSchema = z.looseObject({
	id: z.union([z.string(), z.number()]).transform(String),
	status: z.looseObject({ id: z.string().nullish(), name: z.string(), mailStatusStyle: z.string().nullish() }).nullish(),
	statusName: z.string().nullish(),
	createdAt: z.string(),
	firstName: z.string().nullish(),
	lastName: z.string().nullish(),
	email: z.string().nullish()
});
export type StatusChange = z.infer<typeof statusChangeSchema>;

const historyAnswer = z.looseObject({ success: z.literal(true), statusChanges: z.array(statusChangeSchema) });

export async function statusHistory(scope: MailScope, id: string): Promise<ServiceResult<StatusChange[]>> {
	const result = await call(`${mailPath(scope, id)}/status-history`, historyAnswer, { failure: 'Failed to load status history' });
	return result.ok ? { ...result, value: result.value.statusChanges } : result;
}

// ---- drafts ----------------------------------------------------------------------------------

export function draftDeletePath({ organisationId, projectId }: MailScope, id: string, from: 'drafts' | 'page'): string {
	const base = `/api/mail/${part(organisationId)}/${part(projectId)}`;
	return from === 'drafts' ? `${base}/drafts/${part(id)}` : `${base}/${part(id)}`;
}

export async function deleteDraft(scope: MailScope, id: string, from: 'drafts' | 'page'): Promise<ServiceResult<unknown>> {
	return call(draftDeletePath(scope, id, from), ok, { method: 'DELETE', failure: from === 'drafts' ? 'Failed to delete draft' : 'Failed to delete mail' });
}

// ---- compose ---------------------------------------------------------------------------------

const personSchema = z.looseObject({
	id: z.string(),
	email: z.string(),
	firstName: z.string().nullish(),
	lastName: z.string().nullish(),
	organisationUserId: z.string(),
	avatarUrl: z.string().nullish(),
	avatarStorageKey: z.string().nullish()
});
export type ComposePerson = z.infer<typeof personSchema>;

/** An organisation given as its name or as a record with a name. */
const organisationName = z
	.union([z.string(), z.looseObject({ name: z.string().nullish() })])
	.nullish()
	.transform((value) => (typeof value === 'string' ? { name: value } : value))
	.catch(null);

const trailPerson = z.looseObject({
	id: z.string().nullish(),
	firstName: z.string().nullish(),
	lastName: z.string().nullish(),
	email: z.string().nullish(),
	organisation: organisationName
});

export const trailEntrySchema = z.looseObject({
	id: z.string(),
	mailNumber: z.string().nullish(),
	subject: z.string().nullish(),
	body: z.string().nullish(),
	dateCreated: z.string().nullish(),
	from: trailPerson.nullish(),
	to: z.array(trailPerson).catch([]),
	cc: z.array(trailPerson).catch([]),
	mailType: z.looseObject({ name: z.string() }).nullish(),
	response: z.looseObject({ name: z.string() }).nullish(),
	responseDate: z.string().nullish(),
	attachments: z.array(storedAttachmentSchema).catch([])
});
export type TrailEntry = z.infer<typeof trailEntrySchema>;

const customFieldSchema = z.looseObject({
	id: z.string(),
	name: z.string(),
	fieldType: z.string().nullish(),
	required: z.boolean().nullish(),
	position: z.number().nullish()
});
export type CustomField = z.infer<typeof customFieldSchema>;

const signatureSchema = z.looseObject({
	id: z.string(),
	name: z.string(),
	content: z.string(),
	isDefaultNew: z.boolean().nullish(),
	isDefaultReply: z.boolean().nullish(),
	isDefaultForward: z.boolean().nullish()
});
export type Signature = z.infer<typeof signatureSchema>;

const textTemplateSchema = z.looseObject({
	id: z.string(),
	name: z.string(),
	description: z.string().nullish(),
	content: z.string(),
	mailTypeIds: z.array(z.string()).nullish(),
	source: z.string().nullish()
});
export type TextTemplate = z.infer<typeof textTemplateSchema>;

const initialForm = z.looseObject({
	mailType: z.string().nullish(),
	to: z.array(z.string()).catch([]),
	cc: z.array(z.string()).catch([]),
	response: z.string().nullish(),
	responseDate: z.string().nullish(),
	status: z.string().nullish(),
	subject: z.string().nullish(),
	body: z.string().nullish(),
	parentId: z.string().nullish(),
	isDraft: z.boolean().nullish(),
	mailId: z.string().nullish(),
	customFields: z.record(z.string(), z.string()).catch({}),
	attachments: z.array(z.looseObject({ attachmentType: z.string() })).catch([])
});

export const composeAnswerSchema = z.looseObject({
	form: initialForm,
	mailTypes: z.array(choiceSchema).catch([]),
	mailStatuses: z.array(choiceSchema).catch([]),
	mailResponses: z.array(choiceSchema).catch([]),
	usersByOrg: z.array(z.looseObject({ id: z.string().nullish(), name: z.string(), users: z.array(personSchema).catch([]) })).catch([]),
	distributionGroups: z.array(z.looseObject({ id: z.string(), name: z.string(), memberCount: z.number().catch(0) })).catch([]),
	mailTextTemplates: z.array(textTemplateSchema).catch([]),
	mailSignatures: z.array(signatureSchema).catch([]),
	signatureKind: z.enum(['new', 'reply', 'forward']).nullish(),
	customFieldsByType: z.record(z.string(), z.array(customFieldSchema)).catch({}),
	optedOutUserIds: z.array(z.string()).catch([]),
	mailTrail: z.array(trailEntrySchema).catch([]),
	hasOrgTemplates: z.boolean().nullish(),
	hasToolSettings: z.boolean().nullish()
});
export type ComposeData = z.infer<typeof composeAnswerSchema>;

/** The form of the page data as the form's own type: attachments that do not fit are dropped, nothing else changes. */
export function formOf(data: ComposeData): MailForm {
	const source = data.form;
	const attachments = (source.attachments ?? []).flatMap((attachment) => {
		const checked = attachmentSchema.safeParse(attachment);
		return checked.success ? [checked.data] : [];
	});
	return {
		mailType: source.mailType ?? '',
		to: source.to,
		cc: source.cc,
		response: source.response ?? null,
		responseDate: source.responseDate ?? null,
		status: source.status ?? null,
		subject: source.subject ?? '',
		body: source.body ?? '',
		parentId: source.parentId ?? null,
		isDraft: source.isDraft ?? false,
		mailId: source.mailId ?? null,
		customFields: source.customFields,
		attachments
	};
}

export function composePath({ organisationId, projectId }: MailScope, query: ComposeQuery): string {
	return withQuery(`/api/project/${part(organisationId)}/${part(projectId)}/mail/create`, query);
}

const COMPOSE_FAILURE = 'Failed to load mail';

/**
 * The compose page data. Unlike other operations its answer carries no `success` (the answer is
 * the page data), so it is read here rather than through `call`, which requires one.
 */
export async function loadCompose(scope: MailScope, query: ComposeQuery): Promise<ServiceResult<ComposeData>> {
	const refused = (status: number, error = COMPOSE_FAILURE): ServiceResult<ComposeData> => ({ ok: false, status, cause: 'status', error, fieldErrors: {}, answer: null });
	let text: string;
	try {
		text = await (await fetchFile(composePath(scope, query))).text();
	} catch (error) {
		const status = Number(/(\d{3})$/.exec(error instanceof Error ? error.message : '')?.[1] ?? 0);
		return refused(status, status === 404 ? 'Mail not found' : COMPOSE_FAILURE);
	}
	let answer: unknown;
	try {
		answer = JSON.parse(text);
	} catch {
		return refused(200);
	}
	const parsed = composeAnswerSchema.safeParse(answer);
	if (!parsed.success) {
		console.warn('[service] GET mail compose data answered an unexpected shape:', parsed.error.issues);
		return refused(200);
	}
	return { ok: true, status: 200, value: parsed.data };
}

const submitAnswer = z.looseObject({
	success: z.literal(true),
	message: z.string().nullish(),
	mailId: z.string().nullish(),
	mailNumber: z.string().nullish(),
	redirectTo: z.string().nullish()
});
export type SubmitAnswer = z.infer<typeof submitAnswer>;

export async function submitMail(projectId: string, form: MailForm, action: 'send' | 'draft', editId?: string | null): Promise<ServiceResult<SubmitAnswer>> {
	const path = withQuery(`/api/projects/${part(projectId)}/mail`, { action, edit: editId ?? undefined });
	return call(path, submitAnswer, { method: 'POST', json: { ...form, isDraft: action === 'draft' }, failure: 'Failed to submit form' });
}

const membersAnswer = z.looseObject({
	members: z.array(z.looseObject({ organisationUserId: z.string(), user: z.looseObject({ email: z.string() }) }))
});

export async function groupMembers(groupId: string): Promise<ServiceResult<z.infer<typeof membersAnswer>['members']>> {
	const result = await call(`/api/directory/distribution-groups/${part(groupId)}/members`, membersAnswer, { failure: 'Failed to load group members' });
	return result.ok ? { ...result, value: result.value.members } : result;
}

const discardAnswer = z.looseObject({ success: z.literal(true) });

/** Deletes the uploads of a compose that no saved draft or sent mail refers to (the service checks again). */
export async function discardUploads(projectId: string, keys: readonly string[]): Promise<ServiceResult<unknown>> {
	return call(`/api/projects/${part(projectId)}/mail/discard-uploads`, discardAnswer, {
		method: 'POST',
		json: { keys },
		failure: 'Failed to cleanup some attachments'
	});
}

// ---- item page -------------------------------------------------------------------------------

const pagePerson = trailPerson.extend({
	avatarUrl: z.string().nullish(),
	organisationUserId: z.string().nullish(),
	organisationLogoUrl: z.string().nullish()
});
export type PagePerson = z.infer<typeof pagePerson>;

export const itemAnswerSchema = z.looseObject({
	success: z.literal(true),
	mailItem: z.looseObject({
		id: z.string(),
		mailNumber: z.string().nullish(),
		subject: z.string().nullish().transform((value) => value ?? ''),
		body: z.string().nullish(),
		dateCreated: z.string().nullish(),
		responseDate: z.string().nullish(),
		isDraft: z.boolean().nullish(),
		parentId: z.string().nullish()
	}),
	mailType: z.looseObject({ id: z.string().nullish(), name: z.string() }).nullish().catch(null),
	status: z.looseObject({ id: z.string().nullish(), name: z.string(), mailStatusStyle: z.string().nullish() }).nullish().catch(null),
	response: z.looseObject({ id: z.string().nullish(), name: z.string() }).nullish().catch(null),
	fromUser: pagePerson.nullish().catch(null),
	recipients: z.array(z.looseObject({ type: z.enum(['to', 'cc']).catch('to'), user: pagePerson })).catch([]),
	attachments: z.array(storedAttachmentSchema).catch([]),
	customFields: z.array(z.looseObject({ fieldId: z.string().nullish(), name: z.string(), value: z.string().nullish() })).catch([]),
	mailStatuses: z.array(choiceSchema).catch([]),
	mailResponses: z.array(choiceSchema).catch([]),
	mailThread: z
		.array(
			z.looseObject({
				id: z.string(),
				mailNumber: z.string().nullish(),
				subject: z.string().nullish(),
				mailType: z.looseObject({ name: z.string() }).nullish(),
				status: z.looseObject({ name: z.string(), mailStatusStyle: z.string().nullish() }).nullish(),
				from: trailPerson.nullish(),
				dateCreated: z.string().nullish(),
				repliesTo: trailPerson.nullish(),
				isDraft: z.boolean().nullish()
			})
		)
		.catch([]),
	parentMailItems: z.array(trailEntrySchema).catch([]),
	project: z.looseObject({ name: z.string().nullish(), logoUrl: z.string().nullish(), logo: z.string().nullish(), address: z.unknown() }).nullish().catch(null),
	canChange: z.boolean().nullish(),
	canEdit: z.boolean().nullish()
});
export type MailItemData = z.infer<typeof itemAnswerSchema>;

export function itemPath({ organisationId, projectId }: MailScope, id: string): string {
	return `/api/project/${part(organisationId)}/${part(projectId)}/mail/${part(id)}`;
}

export async function loadItem(scope: MailScope, id: string): Promise<ServiceResult<MailItemData>> {
	return call(itemPath(scope, id), itemAnswerSchema, { failure: 'Failed to load mail' });
}

/** Saves one of the mail's ZIP files under `name` (cleaned by the caller). */
export async function downloadZip(id: string, kind: 'all' | 'documents', name: string): Promise<ServiceResult<true>> {
	const path = `/api/files/mail-attachments/${kind === 'all' ? 'download-all' : 'download-documents'}/${part(id)}`;
	const failure = kind === 'all' ? 'Failed to download attachments' : 'Failed to download documents';
	return saveZip(path, name, failure);
}

async function saveZip(path: string, name: string, failure: string): Promise<ServiceResult<true>> {
	try {
		await saveServiceFile(path, name);
		return { ok: true, status: 200, value: true };
	} catch {
		return { ok: false, status: 0, cause: 'status', error: failure, fieldErrors: {}, answer: null };
	}
}

// ---- personal settings -----------------------------------------------------------------------

const settingsAnswer = z.looseObject({
	success: z.literal(true),
	signatures: z.array(signatureSchema).catch([]),
	textTemplates: z.array(textTemplateSchema.extend({ mailTypeIds: z.array(z.string()).nullish() })).catch([])
});
export type PersonalMailSettings = z.infer<typeof settingsAnswer>;

export async function loadPersonalSettings(): Promise<ServiceResult<PersonalMailSettings>> {
	return call('/api/settings/tools/mail', settingsAnswer, { failure: 'Failed to load mail settings' });
}

export type SignatureKindName = 'new' | 'reply' | 'forward';

export async function saveSignature(
	id: string | null,
	body: { name: string; content: string; defaultFor?: SignatureKindName },
	failure: string
): Promise<ServiceResult<unknown>> {
	const path = id ? `/api/settings/tools/mail/signatures/${part(id)}` : '/api/settings/tools/mail/signatures';
	return call(path, ok, { method: id ? 'PUT' : 'POST', json: body, failure });
}

export async function deleteSignature(id: string): Promise<ServiceResult<unknown>> {
	return call(`/api/settings/tools/mail/signatures/${part(id)}`, ok, { method: 'DELETE', failure: 'Failed to delete signature' });
}

export async function clearDefaultSignature(kind: SignatureKindName): Promise<ServiceResult<unknown>> {
	return call('/api/settings/tools/mail/signatures/clear-default', ok, { method: 'POST', json: { kind }, failure: 'Failed to clear default signature' });
}

export async function saveTextTemplate(id: string | null, body: { name: string; description: string; content: string }, failure: string): Promise<ServiceResult<unknown>> {
	const path = id ? `/api/settings/tools/mail/text-templates/${part(id)}` : '/api/settings/tools/mail/text-templates';
	return call(path, ok, { method: id ? 'PUT' : 'POST', json: body, failure });
}

export async function deleteTextTemplate(id: string): Promise<ServiceResult<unknown>> {
	return call(`/api/settings/tools/mail/text-templates/${part(id)}`, ok, { method: 'DELETE', failure: 'Failed to delete text template' });
}
