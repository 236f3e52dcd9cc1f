/** The save scheduler's report for a note, as the toolbar shows it. */
export type SaveStatus = 'idle' | 'editing' | 'saving' | 'saved' | 'failed';
