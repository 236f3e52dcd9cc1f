/**
 * Hosts the note editor over the in-browser store, the way a window's
 * controller does, and exposes what the browser suites read and drive as
 * `window.editorTest`. Query: `?fixture=long` opens the benchmark's long note, `?fixture=links`
 * a note with links of several schemes.
 */
import { StrictMode, useCallback, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { draftDocument } from '../../../src/domain/draftContent';
import type { EditorDocument, Note } from '../../../src/domain/types';
import {
  AttachmentProvider,
  Editor,
  type AddImage,
  type AttachmentResolver,
  type SaveStatus,
} from '../../../src/features/editor';
import { createRepository, type NotesRepository } from '../../../src/storage';
import { buildLinksNote, buildLongNote, buildShortNote } from './fixtureNotes';
import '../../../src/styles/app.css';
import './pageChrome.css';

interface Edit {
  title: string;
  content: EditorDocument;
}

interface EditorTestHooks {
  repository: NotesRepository;
  noteId: string;
  edits: Edit[];
  added: Array<{ originalName: string; mediaType: string; byteLength: number; id: string | null }>;
  menuOpens: Array<{ x: number; y: number }>;
  revoked: string[];
  failNextAdd: boolean;
  ready: boolean;
  mountedAt: number;
  setWidth(px: number | null): void;
  setSaveStatus(status: SaveStatus, message?: string): void;
  remount(): void;
}

declare global {
  interface Window {
    editorTest: EditorTestHooks;
  }
}

const revokeObjectURL = URL.revokeObjectURL.bind(URL);
const revoked: string[] = [];
URL.revokeObjectURL = (url: string) => {
  revoked.push(url);
  revokeObjectURL(url);
};

function Host({
  repository,
  note,
  hooks,
}: {
  repository: NotesRepository;
  note: Note;
  hooks: EditorTestHooks;
}) {
  const [width, setWidth] = useState<number | null>(null);
  const [status, setStatus] = useState<{ status: SaveStatus; error: Error | null }>({
    status: 'idle',
    error: null,
  });
  const [version, setVersion] = useState(0);
  const [banner, setBanner] = useState<string | null>(null);
  hooks.setWidth = setWidth;
  hooks.setSaveStatus = (next, message) =>
    setStatus({ status: next, error: message ? new Error(message) : null });
  hooks.remount = () => setVersion((v) => v + 1);

  const resolver = useMemo<AttachmentResolver>(
    () => ({
      resolveUrl: async (id) => {
        const bytes = await repository.getAttachmentBytes(id);
        return bytes ? URL.createObjectURL(new Blob([bytes.slice()])) : null;
      },
    }),
    [repository],
  );

  const onAddImage = useCallback<AddImage>(
    async (input) => {
      const record = {
        originalName: input.originalName,
        mediaType: input.mediaType,
        byteLength: input.bytes.byteLength,
      };
      try {
        if (hooks.failNextAdd) {
          hooks.failNextAdd = false;
          throw new Error('Could not store the image');
        }
        const attachment = await repository.addAttachment(input);
        await repository.linkAttachment(note.id, attachment.id);
        hooks.added.push({ ...record, id: attachment.id });
        return attachment.id;
      } catch (failure) {
        hooks.added.push({ ...record, id: null });
        setBanner(failure instanceof Error ? failure.message : String(failure));
        return null;
      }
    },
    [repository, note.id, hooks],
  );

  return (
    <div className="host">
      {banner && <div className="banner error">{banner}</div>}
      <div
        className="frame"
        style={width === null ? undefined : { width: `${width}px`, flex: 'none' }}
      >
        <AttachmentProvider value={resolver}>
          <Editor
            key={`${note.id}:${version}`}
            note={note}
            folderName="Inbox"
            saveStatus={status.status}
            saveError={status.error}
            focusTitleToken={0}
            onEdit={(title, content) =>
              // Read when a test reads it, as the save would.
              hooks.edits.push({
                title,
                get content() {
                  return draftDocument(content);
                },
              })
            }
            onRetry={() => undefined}
            onReload={() => undefined}
            onAddImage={onAddImage}
            onOpenMenu={(x, y) => hooks.menuOpens.push({ x, y })}
          />
        </AttachmentProvider>
      </div>
    </div>
  );
}

async function start(): Promise<void> {
  const params = new URLSearchParams(location.search);
  const repository = createRepository();
  await repository.initialize();
  const name = params.get('fixture');
  const fixture =
    name === 'long'
      ? await buildLongNote(repository)
      : name === 'links'
        ? buildLinksNote()
        : buildShortNote();
  const inbox = (await repository.listFolders()).find((folder) => folder.protectedRole === 'inbox');
  const note = await repository.createNote({
    folderId: inbox!.id,
    title: fixture.title,
    content: fixture.content,
  });
  const hooks: EditorTestHooks = {
    repository,
    noteId: note.id,
    edits: [],
    added: [],
    menuOpens: [],
    revoked,
    failNextAdd: false,
    ready: false,
    mountedAt: 0,
    setWidth: () => undefined,
    setSaveStatus: () => undefined,
    remount: () => undefined,
  };
  window.editorTest = hooks;
  const started = performance.now();
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Host repository={repository} note={note} hooks={hooks} />
    </StrictMode>,
  );
  // Ready once the editor's first frame is drawn: a task queued from the frame after its commit.
  const waitForFrame = () => {
    if (!document.querySelector('.tiptap')) {
      requestAnimationFrame(waitForFrame);
      return;
    }
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        hooks.mountedAt = performance.now() - started;
        hooks.ready = true;
      };
      channel.port2.postMessage(null);
    });
  };
  waitForFrame();
}

void start();
