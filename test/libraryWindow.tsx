import { render, screen } from '@testing-library/react';
import type { Folder } from '../src/domain/types';
import { App } from '../src/App';
import { installLibraryShell } from './testLibraryShell';
import { testFolder, testNote } from './testRecords';

/**
 * The library window rendered over notes Alpha and Beta in folder Plans (and
 * `moreFolders`), once it shows Alpha open; answers the shell.
 */
export async function openLibraryWindow(moreFolders: Folder[] = []) {
  const shell = installLibraryShell(
    [testNote('a', 'Alpha', 'child', 3), testNote('b', 'Beta', 'child', 2)],
    [testFolder('child', 'Plans'), ...moreFolders],
    { label: 'main', prefs: null },
  );
  render(<App />);
  await screen.findByDisplayValue('Alpha');
  return shell;
}
