/** The text shown for a failure: an error's message, else its text form. */
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
