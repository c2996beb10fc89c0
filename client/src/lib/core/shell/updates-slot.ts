/**
 * The shell's two update checks: the silent one 10 seconds after the window opens and the manual
 * one of Help > "Check for Updates...". The update status store and its dialog are not part of the
 * interface yet; until they replace the body of `checkForUpdates`, both checks only log.
 */

export const SILENT_UPDATE_CHECK_DELAY_MS = 10_000;

export async function checkForUpdates(manual: boolean): Promise<void> {
	console.info(`[updates-slot] ${manual ? 'manual' : 'silent'} update check requested; no updater interface is connected`);
}
