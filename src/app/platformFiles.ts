type FilesModule = {
  pickTextFile(): Promise<string | null>;
  saveTextFile(filename: string, contents: string, mediaType?: string): Promise<boolean>;
};

const modules = import.meta.glob<FilesModule>('../platform/files.ts', { eager: true });
const files = Object.values(modules)[0];

/** The user's chosen text file, through the platform's file adapter. */
export function pickTextFile(): Promise<string | null> {
  if (!files) return Promise.reject(new Error('Files cannot be opened here'));
  return files.pickTextFile();
}

/** Saves text under a proposed name, through the platform's file adapter. */
export function saveTextFile(filename: string, contents: string, mediaType?: string): Promise<boolean> {
  if (!files) return Promise.reject(new Error('Files cannot be saved here'));
  return files.saveTextFile(filename, contents, mediaType);
}
