/**
 * The public portals of an organisation and a project without the screen: their answers, the
 * calls a signed-out visitor makes, and the texts and paging the pages show.
 */
import { z } from 'zod';
import { call, resolveApiUrl } from '$lib/core/service';

const id = z.union([z.string(), z.number()]).transform(String);
const text = z.string().nullish();
const list = <S extends z.ZodType>(schema: S) =>
	z
		.array(schema)
		.nullish()
		.transform((items) => items ?? []);

export const portalDocument = z.looseObject({
	id,
	documentNumber: text,
	title: text,
	revision: text,
	fileName: text,
	contentLength: z.number().nullish()
});
export type PortalDocument = z.output<typeof portalDocument>;

export const portalProject = z.looseObject({
	id,
	name: text,
	description: text,
	createdAt: text,
	hasPhoto: z.boolean().nullish(),
	hasLogo: z.boolean().nullish()
});
export type PortalProject = z.output<typeof portalProject>;

const portalOrganisation = z.looseObject({
	id,
	name: text,
	description: text,
	hasLogo: z.boolean().nullish(),
	hasPhoto: z.boolean().nullish()
});

export const organisationPortalAnswer = z.looseObject({
	organisation: portalOrganisation,
	projects: list(portalProject),
	documents: list(portalDocument),
	contactPhone: text
});
export type OrganisationPortal = z.output<typeof organisationPortalAnswer>;

export const projectPortalAnswer = z.looseObject({
	organisation: portalOrganisation,
	project: portalProject,
	documents: list(portalDocument),
	minimumPpeIds: list(z.string()),
	contactPhone: text,
	contactFormEnabled: z.boolean().nullish()
});
export type ProjectPortal = z.output<typeof projectPortalAnswer>;

export type PortalLoad<T> = { state: 'open'; portal: T } | { state: 'missing' | 'failed'; message: string };

const part = encodeURIComponent;

export function organisationPortalPath(organisationId: string): string {
	return `/api/public/organisation-portal/${part(organisationId)}`;
}

export function projectPortalPath(organisationId: string, projectId: string): string {
	return `/api/public/project-portal/${part(organisationId)}/${part(projectId)}`;
}

async function loadPortal<S extends z.ZodType>(path: string, schema: S): Promise<PortalLoad<z.output<S>>> {
	const answer = await call(path, schema, { failure: 'This page could not be loaded.' });
	if (answer.ok) return { state: 'open', portal: answer.value };
	if (answer.status === 404) return { state: 'missing', message: 'This page does not exist.' };
	return { state: 'failed', message: answer.error };
}

export function loadOrganisationPortal(organisationId: string): Promise<PortalLoad<OrganisationPortal>> {
	return loadPortal(organisationPortalPath(organisationId), organisationPortalAnswer);
}

export function loadProjectPortal(organisationId: string, projectId: string): Promise<PortalLoad<ProjectPortal>> {
	return loadPortal(projectPortalPath(organisationId, projectId), projectPortalAnswer);
}

/** A portal picture ("logo" or "photo") as an address an image can load. */
export function pictureUrl(portalPath: string, kind: 'logo' | 'photo'): string {
	return resolveApiUrl(`${portalPath}/image/${kind}`);
}

/** A public document's download address. */
export function documentUrl(portalPath: string, documentId: string): string {
	return resolveApiUrl(`${portalPath}/documents/${part(documentId)}`);
}

/** "{organisation name, else Projects} | Mavoli". */
export function organisationPageTitle(name: string | null | undefined): string {
	return `${name?.trim() || 'Projects'} | Mavoli`;
}

/** "{project name, else Project} | {organisation name} | Mavoli". */
export function projectPageTitle(project: string | null | undefined, organisation: string | null | undefined): string {
	return `${project?.trim() || 'Project'} | ${organisation?.trim() ?? ''} | Mavoli`;
}

/** "1 document available", "{n} documents available". */
export function documentCountText(count: number): string {
	return `${count} ${count === 1 ? 'document' : 'documents'} available`;
}

export const DETAILED_PAGE_SIZE = 10;

/** One page of the detailed view: its items and "Showing {a}–{b} of {n} projects". */
export function detailedPage<T>(items: readonly T[], page: number): { items: T[]; page: number; pages: number; text: string } {
	const pages = Math.max(1, Math.ceil(items.length / DETAILED_PAGE_SIZE));
	const current = Math.min(Math.max(1, Math.floor(page) || 1), pages);
	const start = (current - 1) * DETAILED_PAGE_SIZE;
	const shown = items.slice(start, start + DETAILED_PAGE_SIZE);
	const text = items.length === 0 ? 'Showing 0 of 0 projects' : `Showing ${start + 1}–${start + shown.length} of ${items.length} projects`;
	return { items: shown, page: current, pages, text };
}

/** What a document is called on the portal: "{number} {title}", else the file name. */
export function documentLabel(document: PortalDocument): string {
	const named = [document.documentNumber?.trim(), document.title?.trim()].filter(Boolean).join(' ');
	return named || document.fileName || 'Document';
}

// ---- Contact form ----

export interface ContactMessage {
	name: string;
	email: string;
	phone: string;
	message: string;
}

export type ContactField = 'name' | 'email' | 'message';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** What is missing or wrong before anything is sent. */
export function contactErrors(form: ContactMessage): Partial<Record<ContactField, string>> {
	const errors: Partial<Record<ContactField, string>> = {};
	if (!form.name.trim()) errors.name = 'Name is required';
	if (!form.email.trim()) errors.email = 'Email is required';
	else if (!EMAIL.test(form.email.trim())) errors.email = 'Please enter a valid email address';
	if (!form.message.trim()) errors.message = 'Message is required';
	return errors;
}

export async function sendContact(
	organisationId: string,
	projectId: string,
	form: ContactMessage
): Promise<{ ok: true } | { ok: false; error: string }> {
	const answer = await call(`${projectPortalPath(organisationId, projectId)}/contact`, z.looseObject({}), {
		method: 'POST',
		json: { name: form.name.trim(), email: form.email.trim(), phone: form.phone.trim(), message: form.message.trim() },
		failure: 'Failed to send message. Please try again.'
	});
	if (answer.ok) return { ok: true };
	if (answer.status === 429) return { ok: false, error: 'Too many messages have been sent. Please try again later.' };
	return { ok: false, error: answer.error };
}

// ---- Weather ----

export const weatherAnswer = z.looseObject({
	weather: z
		.looseObject({
			condition: text,
			temperature: z.number().nullish(),
			high: z.number().nullish(),
			low: z.number().nullish(),
			windSpeed: z.number().nullish(),
			humidity: z.number().nullish()
		})
		.nullish()
});
export type Weather = NonNullable<z.output<typeof weatherAnswer>['weather']>;

export type WeatherLoad = { state: 'shown'; weather: Weather } | { state: 'none' } | { state: 'failed' };

export async function loadWeather(projectId: string): Promise<WeatherLoad> {
	const answer = await call(`/api/public/weather/${part(projectId)}`, weatherAnswer, { failure: 'Weather data unavailable' });
	if (!answer.ok) return { state: 'failed' };
	return answer.value.weather ? { state: 'shown', weather: answer.value.weather } : { state: 'none' };
}

/** The organisation id of a portal's first path segment "{organisationId}-p". */
export function portalOrganisationId(segment: string): string {
	return segment.endsWith('-p') ? segment.slice(0, -2) : segment;
}
