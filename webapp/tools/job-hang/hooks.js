// Job mode: does nothing at all, so only the time limit ends the job.
export function mount() {}
