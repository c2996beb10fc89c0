/**
 * On the desktop an answer's body stays open in the host's HTTP bridge, and holds one of its few
 * connections to the service, until the page reads it to the end or cancels it. A call that only
 * needs the status must therefore still let go of the body, or after a handful of such calls every
 * later request waits for a connection that never comes back.
 */
export async function releaseAnswer(response: Response): Promise<void> {
	try {
		await response.body?.cancel();
	} catch {
		// Already read, already cancelled or failed: nothing is held any more.
	}
}
