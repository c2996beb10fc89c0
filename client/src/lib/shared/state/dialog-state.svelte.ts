/**
 * A dialog about one thing (the application to approve, the project to delete): open while it has
 * a subject, busy while its action runs, and not closable in the meantime, so an answer never
 * lands in a dialog that was closed or reopened for something else.
 *
 *     const approving = new DialogState<Application>();
 *     <Modal bind:open={() => approving.open, (next) => approving.setOpen(next)} ...>
 *     await approving.run((application) => approve(application));
 */
export class DialogState<Subject = true> {
	subject = $state<Subject | null>(null);
	busy = $state(false);
	readonly open = $derived(this.subject !== null);

	show(subject: Subject): void {
		if (this.busy) return;
		this.subject = subject;
	}

	close(): void {
		if (!this.busy) this.subject = null;
	}

	/** For a dialog's open binding: closing is the only change it makes. */
	setOpen(next: boolean): void {
		if (!next) this.close();
	}

	/**
	 * Runs `action` on the subject once at a time; the dialog closes when it answers true and
	 * stays open (for another try) when it answers false or throws.
	 */
	async run(action: (subject: Subject) => Promise<boolean>): Promise<boolean> {
		const subject = this.subject;
		if (subject === null || this.busy) return false;
		this.busy = true;
		let done: boolean;
		try {
			done = await action(subject);
		} finally {
			this.busy = false;
		}
		if (done && this.subject === subject) this.subject = null;
		return done;
	}
}
