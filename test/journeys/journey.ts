/**
 * What every journey starts from: the test and its patient `expect`, opening
 * the library window as a user does, and writing a note.
 */
import type { Page } from '@playwright/test';
import { expect as baseExpect, test } from '../browser/fixtures';
import { body, noteRows, titleField } from '../browser/screen';

export { test };
// A journey walks through many screens: room for a busy machine.
export const expect = baseExpect.configure({ timeout: 15_000 });

export const APP = '/app/index.html';

/** Opens the library window and waits until its note list shows. */
export async function openLibrary(page: Page) {
  await page.goto(APP);
  await expect(noteRows(page).first()).toBeVisible();
}

/** Makes a new note through the list's button and types its title and body. */
export async function writeNote(page: Page, title: string, text: string) {
  await page.locator('.pane.list button[title="New note"]').click();
  await expect(titleField(page)).toBeFocused();
  await titleField(page).fill(title);
  await body(page).click();
  await page.keyboard.type(text);
  await expect(page.locator('.toolbar-end .status.saved')).toHaveText('Saved');
}

/** Opens the library window and writes a new note in it. */
export async function openWithNewNote(page: Page, title: string, text: string) {
  await openLibrary(page);
  await writeNote(page, title, text);
}

/** A 2 × 2 PNG, red and blue. */
export const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4zwAEIOI/kAAAG/ID/VxhF44AAAAASUVORK5CYII=';
export const pngFile = (name: string) => ({
  name,
  mimeType: 'image/png',
  buffer: Buffer.from(PNG_BASE64, 'base64'),
});
