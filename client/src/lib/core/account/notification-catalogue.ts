/**
 * Every notification a person can switch off, by tool, in the order the preferences page shows
 * them. The keys are the ones the service stores; an event the user never changed is on.
 */

export interface NotificationEvent {
	key: string;
	label: string;
	description: string;
}

export interface NotificationGroup {
	key: string;
	label: string;
	events: readonly NotificationEvent[];
}

function event(key: string, label: string, description: string): NotificationEvent {
	return { key, label, description };
}

export const NOTIFICATION_GROUPS: readonly NotificationGroup[] = [
	{
		key: 'inspections',
		label: 'Inspections',
		events: [
			event('issueRaised', 'Issue raised', 'When a new inspection issue is raised'),
			event('issueStatusChange', 'Issue status changed', 'When the status of an inspection issue changes'),
			event('contributionRequested', 'Contribution requested', 'When your contribution to an inspection is requested'),
			event('contributionRejected', 'Contribution rejected', 'When your contribution to an inspection is rejected'),
			event('inspectorAssigned', 'Inspector assigned', 'When you are assigned as the inspector'),
			event('completed', 'Inspection completed', 'When an inspection is completed')
		]
	},
	{
		key: 'observations',
		label: 'Observations',
		events: [
			event('raised', 'Observation raised', 'When a new observation is raised'),
			event('assigned', 'Observation assigned', 'When an observation is assigned to you'),
			event('resolved', 'Observation resolved', 'When an observation is marked resolved'),
			event('verified', 'Observation verified', 'When a resolved observation is verified'),
			event('reopened', 'Observation reopened', 'When an observation is reopened')
		]
	},
	{
		key: 'bookings',
		label: 'Bookings',
		events: [
			event('submitted', 'Booking submitted', 'When a booking is submitted for approval'),
			event('approved', 'Booking approved', 'When a booking is approved'),
			event('rejected', 'Booking rejected', 'When a booking is rejected'),
			event('changesRequested', 'Changes requested', 'When changes to a booking are requested'),
			event('cancelled', 'Booking cancelled', 'When a booking is cancelled'),
			event('resubmitted', 'Booking resubmitted', 'When a booking is submitted again after changes')
		]
	},
	{
		key: 'contracts',
		label: 'Contracts',
		events: [
			event('workflowApproved', 'Workflow approved', 'When a contract workflow step is approved'),
			event('workflowRejected', 'Workflow rejected', 'When a contract workflow step is rejected'),
			event('created', 'Contract created', 'When a new contract is created'),
			event('contactAdded', 'Added as contact', 'When you are added as a contact on a contract'),
			event('statusChanged', 'Status changed', 'When the status of a contract changes')
		]
	},
	{
		key: 'submittals',
		label: 'Submittals',
		events: [
			event('workflowApproved', 'Workflow approved', 'When a submittal workflow step is approved'),
			event('workflowRejected', 'Workflow rejected', 'When a submittal workflow step is rejected'),
			event('distribution', 'Submittal distributed', 'When a submittal is distributed to you'),
			event('voided', 'Submittal voided', 'When a submittal is voided'),
			event('revisionCreated', 'Revision created', 'When a new revision of a submittal is created')
		]
	},
	{
		key: 'meetings',
		label: 'Meetings',
		events: [
			event('minutesIssued', 'Minutes issued', 'When the minutes of a meeting are issued'),
			event('scheduled', 'Meeting scheduled', 'When a meeting you attend is scheduled'),
			event('actionItemAssigned', 'Action item assigned', 'When a meeting action item is assigned to you')
		]
	},
	{
		key: 'mail',
		label: 'Mail',
		events: [
			event('newMail', 'New mail', 'When you receive new project mail'),
			event('statusChange', 'Mail status changed', 'When the status of a mail item changes')
		]
	},
	{
		key: 'permits',
		label: 'Permits',
		events: [
			event('submitted', 'Permit submitted', 'When a permit is submitted for approval'),
			event('approved', 'Permit approved', 'When a permit is approved'),
			event('rejected', 'Permit rejected', 'When a permit is rejected'),
			event('started', 'Permit started', 'When work under a permit starts'),
			event('completed', 'Permit completed', 'When work under a permit is completed'),
			event('closedOut', 'Permit closed out', 'When a permit is closed out'),
			event('cancelled', 'Permit cancelled', 'When a permit is cancelled'),
			event('onHold', 'Permit on hold', 'When a permit is put on hold'),
			event('resumed', 'Permit resumed', 'When a permit on hold is resumed'),
			event('resubmitted', 'Permit resubmitted', 'When a permit is submitted again after changes')
		]
	},
	{
		key: 'siteDiary',
		label: 'Site Diary',
		events: [
			event('submitted', 'Diary submitted', 'When a site diary entry is submitted'),
			event('approved', 'Diary approved', 'When a site diary entry is approved'),
			event('rejected', 'Diary rejected', 'When a site diary entry is rejected'),
			event('unlocked', 'Diary unlocked', 'When a site diary entry is unlocked for changes'),
			event('commentAdded', 'Comment added', 'When a comment is added to a site diary entry')
		]
	},
	{
		key: 'incidents',
		label: 'Incidents',
		events: [
			event('incidentIssued', 'Incident issued', 'When an incident report is issued'),
			event('injuryIssued', 'Injury issued', 'When an injury report is issued')
		]
	},
	{
		key: 'equipment',
		label: 'Equipment',
		events: [
			event('submitted', 'Equipment submitted', 'When equipment is submitted for review'),
			event('reviewed', 'Equipment reviewed', 'When submitted equipment is reviewed'),
			event('removed', 'Equipment removed', 'When equipment is removed from site')
		]
	},
	{
		key: 'sds',
		label: 'Safety Data Sheets',
		events: [
			event('submitted', 'Safety data sheet submitted', 'When a safety data sheet is submitted for review'),
			event('reviewed', 'Safety data sheet reviewed', 'When a safety data sheet is reviewed'),
			event('commentAdded', 'Comment added', 'When a comment is added to a safety data sheet')
		]
	},
	{
		key: 'methodStatements',
		label: 'Method Statements',
		events: [
			event('submitted', 'Method statement submitted', 'When a method statement is submitted for review'),
			event('accepted', 'Method statement accepted', 'When a method statement is accepted'),
			event('rejected', 'Method statement rejected', 'When a method statement is rejected'),
			event('workerSignOnRequest', 'Sign-on requested', 'When workers are asked to sign on to a method statement'),
			event('workerSignOnReminder', 'Sign-on reminder', 'When workers are reminded to sign on to a method statement'),
			event('allWorkersSigned', 'All workers signed', 'When every worker has signed on to a method statement'),
			event('superseded', 'Method statement superseded', 'When a method statement is superseded by a new version'),
			event('notInUse', 'Method statement not in use', 'When a method statement is marked not in use'),
			event('resubmitted', 'Method statement resubmitted', 'When a method statement is submitted again after changes')
		]
	},
	{
		key: 'inductions',
		label: 'Inductions',
		events: [
			event('completed', 'Induction completed', 'When a worker completes an induction'),
			event('workerApproved', 'Worker approved', 'When an inducted worker is approved'),
			event('workerRejected', 'Worker rejected', 'When an inducted worker is rejected'),
			event('invalidated', 'Induction invalidated', 'When an induction is invalidated'),
			event('licenseExpiring', 'License expiring', "When a worker's license is about to expire"),
			event('licenseExpired', 'License expired', "When a worker's license has expired"),
			event('swmsAssigned', 'SWMS assigned', 'When a safe work method statement is assigned to a worker'),
			event('workerFlagged', 'Worker flagged', 'When a worker is flagged'),
			event('flaggedWorkerSignIn', 'Flagged worker signed in', 'When a flagged worker signs in on site'),
			event('workerDeactivated', 'Worker deactivated', 'When a worker is deactivated'),
			event('workerReactivated', 'Worker reactivated', 'When a deactivated worker is reactivated'),
			event('workerPreApproved', 'Worker pre-approved', 'When a worker is pre-approved before induction'),
			event('workerUnflagged', 'Worker unflagged', 'When the flag on a worker is removed')
		]
	},
	{
		key: 'procurement',
		label: 'Procurement',
		events: [
			event('tenderInvitation', 'Tender invitation', 'When you are invited to tender'),
			event('tenderResponse', 'Tender response', 'When a tenderer responds to a tender'),
			event('packageAwarded', 'Package awarded', 'When a procurement package is awarded'),
			event('addendumIssued', 'Addendum issued', 'When an addendum to a tender is issued'),
			event('communicationSent', 'Communication sent', 'When a tender communication is sent'),
			event('schedulePublished', 'Schedule published', 'When a procurement schedule is published')
		]
	},
	{
		key: 'directory',
		label: 'Directory',
		events: [
			event('addedToOrg', 'Added to organisation', 'When you are added to an organisation'),
			event('removedFromOrg', 'Removed from organisation', 'When you are removed from an organisation'),
			event('removedFromProject', 'Removed from project', 'When you are removed from a project'),
			event('orgRoleChanged', 'Organisation role changed', 'When your role in an organisation changes'),
			event('projectRoleChanged', 'Project role changed', 'When your role in a project changes'),
			event('orgAdminGranted', 'Organisation admin granted', 'When you are made an administrator of an organisation'),
			event('orgAdminRevoked', 'Organisation admin revoked', 'When your administrator rights in an organisation are removed'),
			event('projectAdminGranted', 'Project admin granted', 'When you are made an administrator of a project'),
			event('projectAdminRevoked', 'Project admin revoked', 'When your administrator rights in a project are removed'),
			event('organisationDeleted', 'Organisation deleted', 'When an organisation you belong to is deleted'),
			event('projectDeleted', 'Project deleted', 'When a project you take part in is deleted')
		]
	},
	{
		key: 'applications',
		label: 'Applications',
		events: [
			event('submitted', 'Application submitted', 'When someone applies to join your organisation'),
			event('approved', 'Application approved', 'When your application to join is approved'),
			event('rejected', 'Application rejected', 'When your application to join is rejected'),
			event('revoked', 'Application revoked', 'When an application to join is revoked')
		]
	},
	{
		key: 'reports',
		label: 'Reports',
		events: [
			event('shared', 'Report shared', 'When a report is shared with you'),
			event('snapshot', 'Report snapshot', 'When a scheduled report snapshot is ready')
		]
	},
	{
		key: 'program',
		label: 'Program',
		events: [event('baselineCreated', 'Baseline created', 'When a new program baseline is created')]
	},
	{
		key: 'siteMessages',
		label: 'Site Messages',
		events: [event('published', 'Message published', 'When a site message is published')]
	},
	{
		key: 'whiteboards',
		label: 'Whiteboards',
		events: [event('accessGranted', 'Access granted', 'When you are given access to a whiteboard')]
	}
];

/** The preferences as stored: group key → event key → on. */
export type NotificationPreferences = Record<string, Record<string, boolean>>;

/** Whether an event is on: what the user chose, else on. */
export function isEventOn(preferences: NotificationPreferences, group: string, event: string): boolean {
	return preferences[group]?.[event] ?? true;
}

/** How many of a group's events are on. */
export function eventsOn(preferences: NotificationPreferences, group: NotificationGroup): number {
	return group.events.filter((entry) => isEventOn(preferences, group.key, entry.key)).length;
}
