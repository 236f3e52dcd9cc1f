import type { TextSize, ThemeMode } from '../storage';

export const DEFAULT_THEME: ThemeMode = 'light';
export const DEFAULT_TEXT_SIZE: TextSize = 'medium';

/** Sets the theme and text size on the root element; saves nothing. */
export function applyAppearance(theme: ThemeMode, textSize: TextSize): void {
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  root.setAttribute('data-text-size', textSize);
}
