import type { Editor as TiptapEditor } from '@tiptap/core';
import { EditorContent, useEditor, type UseEditorOptions } from '@tiptap/react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { readableDocument, unshowableReason } from '../../domain/showableContent';
import type { DraftContent, EditorDocument, Note } from '../../domain/types';
import {
  clipboardMayHoldShellImage,
  shellClipboardOffersImage,
  watchShellClipboardImage,
} from '../../platform/clipboardImage';
import { pickImageFile, type PickedFile } from '../../platform/files';
import { isSafeExternalUrl, openExternal } from '../../platform/links';
import { EditorToolbar } from './EditorToolbar';
import { errorText } from './errorText';
import { createEditorExtensions } from './extensions';
import { formatLongDate } from './formatLongDate';
import {
  clipboardImageFile,
  imageFilesFromDataTransfer,
  pickedImageFromFile,
  pickedImageFromShellClipboard,
  stripForeignImagesFromPastedHtml,
} from './imageImport';
import { addImageSafely, insertDroppedImages, type AddImage } from './insertDroppedImages';
import { LINK_PROMPT, linkPromptOutcome, UNSAFE_LINK_ALERT } from './linkPrompt';
import { LONG_PASTE_CHARS, pasteLongText } from './longTextPaste';
import { TAKEN_IN, takeInVersion } from './takeInVersion';
import type { IncomingVersion, SaveStatus } from './types';
import './prosemirror.css';
import './editor.css';
import { useEditorFormatMenu } from './useEditorFormatMenu';
import { useLatestRef } from '../shared/useLatestRef';
import { useNativeEditorImageDrop } from './useNativeEditorImageDrop';

export interface EditorProps {
  note: Note;
  folderName: string;
  saveStatus: SaveStatus;
  saveError: Error | null;
  focusTitleToken: number;
  /** Nothing can be saved: the note is shown and cannot be changed. */
  readOnly?: boolean;
  onEdit: (title: string, content: DraftContent) => void;
  onRetry: () => void;
  onReload: () => void;
  onAddImage: AddImage;
  onOpenMenu: (x: number, y: number) => void;
  noteListToggle?: ReactNode;
  standalone?: boolean;
  /** A newer stored version of the note, taken in where the editor stands. */
  incoming?: IncomingVersion | null;
}

function fitTitleHeight(field: HTMLTextAreaElement): void {
  field.style.height = 'auto';
  field.style.height = `${field.scrollHeight}px`;
}

function live(editor: TiptapEditor | null): editor is TiptapEditor {
  return editor !== null && !editor.isDestroyed;
}

/**
 * The editor's document as it stands now, turned into JSON only when read:
 * the document is immutable, so keeping it costs nothing per keystroke
 * however long the note is.
 */
function documentNow(editor: TiptapEditor): () => EditorDocument {
  const doc = editor.state.doc;
  let json: EditorDocument | null = null;
  return () => (json ??= doc.toJSON() as EditorDocument);
}

/** Says why the note is read-only: the editor cannot show all of it, and it stays as stored. */
function UnshowableNotice({ reason }: { reason: string }) {
  return (
    <div className="content-notice" role="status">
      <strong>This note holds content that this version of Vexalune cannot show.</strong> It is open
      read-only and kept unchanged; only the parts that can be shown are below.
      <span className="content-notice-detail">{reason}</span>
    </div>
  );
}

/**
 * The note pane: toolbar, meta line, title and rich-text body of one loaded
 * version of one note. Title and content are read at mount only; the parent
 * re-keys the component to load another version, or hands a newer stored
 * version on as `incoming` to take it in where the user stands.
 */
export function Editor(props: EditorProps) {
  const { note } = props;
  const [title, setTitle] = useState(note.title);
  const titleRef = useRef(note.title);
  const titleField = useRef<HTMLTextAreaElement>(null);
  const onEditRef = useLatestRef(props.onEdit);
  const onAddImageRef = useLatestRef(props.onAddImage);
  const editorRef = useRef<TiptapEditor | null>(null);
  // Content the editor cannot keep as it is stays untouched: shown read-only, never saved.
  const [unshowable] = useState(() => unshowableReason(note.content));
  // A library that cannot be written takes no edits either: nothing typed is lost unseen.
  const readOnly = unshowable !== null || props.readOnly === true;
  const addImage = useCallback<AddImage>((input) => onAddImageRef.current(input), [onAddImageRef]);

  const importPastedImage = useCallback(
    async (pick: Promise<PickedFile | null>) => {
      const picked = await pick;
      if (!picked || !live(editorRef.current)) return;
      const id = await addImageSafely(onAddImageRef.current, picked);
      const editor = editorRef.current;
      if (id && live(editor)) editor.chain().focus().insertAttachmentImage(id, picked.name).run();
    },
    [onAddImageRef],
  );

  const pasteShellImage = useCallback(
    (event: ClipboardEvent) => {
      event.preventDefault();
      void importPastedImage(pickedImageFromShellClipboard()).catch((error: unknown) =>
        window.alert(errorText(error)),
      );
      return true;
    },
    [importPastedImage],
  );

  const importDroppedFiles = useCallback(
    async (files: File[], dropPos: number) => {
      if (!live(editorRef.current)) return;
      const picked = [];
      for (const file of files) {
        const image = await pickedImageFromFile(file);
        if (image) picked.push(image);
      }
      const editor = editorRef.current;
      if (picked.length === 0 || !live(editor)) return;
      await insertDroppedImages(editor, picked, dropPos, onAddImageRef.current);
    },
    [onAddImageRef],
  );

  // One options object for the editor's life: new options on a render would
  // make the editor reconfigure its view on every keystroke.
  const [options] = useState<UseEditorOptions>(() => ({
    extensions: createEditorExtensions({ readOnly }),
    content: unshowable !== null ? readableDocument(note.content) : note.content,
    editable: !readOnly,
    immediatelyRender: true,
    // Our own stylesheet holds what ProseMirror needs (prosemirror.css).
    injectCSS: false,
    // The toolbar follows the editor's state itself (see EditorToolbar).
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: { class: 'tiptap', spellcheck: 'true', 'aria-label': 'Note body' },
      transformPastedHTML: stripForeignImagesFromPastedHtml,
      handlePaste: (_view, event) => {
        const file = clipboardImageFile(event.clipboardData);
        if (file) {
          event.preventDefault();
          void importPastedImage(pickedImageFromFile(file, file.name || undefined));
          return true;
        }
        if (!clipboardMayHoldShellImage(event.clipboardData)) return false;
        return pasteShellImage(event);
      },
      handleDrop: (view, event, _slice, moved) => {
        if (moved) return false;
        const files = imageFilesFromDataTransfer(event.dataTransfer);
        if (files.length === 0) return false;
        event.preventDefault();
        const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
        void importDroppedFiles(files, at?.pos ?? view.state.selection.from);
        return true;
      },
      handleDOMEvents: {
        // Ahead of the editor's own paste, which would parse and lay out a
        // long plain text all at once.
        paste: (_view, event) => {
          const editor = editorRef.current;
          if (!live(editor) || readOnly) return false;
          // Before the paste's data is asked for at all: the web view would
          // read the whole picture from the clipboard while the window waits.
          if (shellClipboardOffersImage()) return pasteShellImage(event);
          const data = event.clipboardData;
          if (!data) return false;
          if (data.types.includes('text/html') || clipboardImageFile(data)) return false;
          const text = data.getData('text/plain');
          if (text.length < LONG_PASTE_CHARS) return false;
          event.preventDefault();
          void pasteLongText(editor, text);
          return true;
        },
        dragover: (_view, event) => {
          if (imageFilesFromDataTransfer(event.dataTransfer).length === 0) return false;
          event.preventDefault();
          return true;
        },
      },
      // WebKit underlines any editable text on Ctrl+U by itself; notes have no underline.
      handleKeyDown: (_view, event) =>
        (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'u',
    },
    onUpdate: ({ editor: current, transaction }) => {
      if (readOnly || transaction.getMeta(TAKEN_IN)) return;
      onEditRef.current(titleRef.current, documentNow(current));
    },
  }));
  const editor = useEditor(options);
  useLayoutEffect(() => {
    editorRef.current = editor;
  }, [editor]);
  // Gone before the editor's content element unmounts: a live editor there
  // would first be drawn afresh, every block of the note, only to be dropped.
  useLayoutEffect(
    () => () => {
      if (live(editorRef.current)) editorRef.current.destroy();
    },
    [],
  );

  // A paste has to know at once whether the system clipboard offers an image.
  useEffect(() => watchShellClipboardImage(), []);

  // Links open outside the application on a plain click; other schemes do nothing.
  useEffect(() => {
    if (!editor) return;
    const dom = editor.view.dom;
    const onClick = (event: MouseEvent) => {
      const anchor = event.target instanceof Element ? event.target.closest('a') : null;
      const href = anchor?.getAttribute('href');
      if (!href || !isSafeExternalUrl(href)) return;
      event.preventDefault();
      openExternal(href).catch(() => undefined);
    };
    dom.addEventListener('click', onClick);
    return () => dom.removeEventListener('click', onClick);
  }, [editor]);

  const insertLink = useCallback(() => {
    const current = editorRef.current;
    if (!live(current) || !current.isEditable) return;
    const href = current.getAttributes('link').href as string | null | undefined;
    const outcome = linkPromptOutcome(window.prompt(LINK_PROMPT, href || 'https://'));
    if (outcome.kind === 'cancel') return;
    if (outcome.kind === 'unsafe') {
      window.alert(UNSAFE_LINK_ALERT);
      return;
    }
    if (outcome.kind === 'remove') {
      current.chain().focus().extendMarkRange('link').unsetLink().run();
      return;
    }
    current.chain().focus().extendMarkRange('link').setLink({ href: outcome.href }).run();
  }, []);

  const insertImage = useCallback(async () => {
    if (!live(editorRef.current) || !editorRef.current.isEditable) return;
    let picked;
    try {
      picked = await pickImageFile();
    } catch (failure) {
      window.alert(errorText(failure));
      return;
    }
    if (!picked || !live(editorRef.current)) return;
    const id = await addImageSafely(onAddImageRef.current, picked);
    const current = editorRef.current;
    if (id && live(current)) current.chain().focus().insertAttachmentImage(id, picked.name).run();
  }, [onAddImageRef]);

  const editable = readOnly ? null : editor;
  useEditorFormatMenu(editable, insertLink, insertImage);
  useNativeEditorImageDrop(editable, addImage);

  // The title grows with its text and never scrolls, also when the pane narrows.
  useLayoutEffect(() => {
    const field = titleField.current;
    if (field) fitTitleHeight(field);
  }, [title]);
  useEffect(() => {
    const field = titleField.current;
    if (!field || typeof ResizeObserver === 'undefined') return;
    let width = field.clientWidth;
    const observer = new ResizeObserver(() => {
      if (field.clientWidth === width) return;
      width = field.clientWidth;
      fitTitleHeight(field);
    });
    observer.observe(field);
    return () => observer.disconnect();
  }, []);

  // Before the next key is read: the keys typed until now are in the document.
  const { incoming } = props;
  useLayoutEffect(() => {
    if (!incoming || !live(editor) || !incoming.applies()) return;
    const outcome = takeInVersion(editor, titleRef.current, incoming);
    if (outcome.kind === 'taken' && outcome.title !== titleRef.current) {
      titleRef.current = outcome.title;
      setTitle(outcome.title);
    }
    incoming.settle(outcome);
  }, [editor, incoming]);

  const { focusTitleToken } = props;
  useEffect(() => {
    if (focusTitleToken !== 0) titleField.current?.focus();
  }, [focusTitleToken]);

  return (
    <main className="pane editor">
      {props.standalone && <h1 className="visually-hidden">{props.note.title || 'Untitled'}</h1>}
      <EditorToolbar
        editor={editable}
        saveStatus={props.saveStatus}
        saveError={props.saveError}
        onRetry={props.onRetry}
        onReload={props.onReload}
        onOpenMenu={props.onOpenMenu}
        onInsertLink={insertLink}
        onInsertImage={insertImage}
        noteListToggle={props.noteListToggle}
        standalone={props.standalone}
        libraryReadOnly={props.readOnly === true}
      />
      <div className="doc-scroll">
        <div className="paper">
          <div className="doc-meta">
            <span>{formatLongDate(note.updatedAt)}</span>
            <span>·</span>
            <span className="doc-folder" title={props.folderName}>
              {props.folderName}
            </span>
          </div>
          {unshowable !== null ? <UnshowableNotice reason={unshowable} /> : null}
          <textarea
            ref={titleField}
            className="doc-title"
            aria-label="Note title"
            placeholder="Untitled"
            rows={1}
            spellCheck
            readOnly={readOnly}
            value={title}
            onChange={(event) => {
              if (readOnly) return;
              const next = event.target.value;
              setTitle(next);
              titleRef.current = next;
              const current = editorRef.current;
              onEditRef.current(next, live(current) ? documentNow(current) : note.content);
            }}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
              event.preventDefault();
              const current = editorRef.current;
              if (!live(current)) return;
              current.commands.focus('start');
              // Tiptap focuses a frame later; keys typed before then would land in the title.
              current.view.focus();
            }}
          />
          <EditorContent editor={editor} />
        </div>
      </div>
    </main>
  );
}
