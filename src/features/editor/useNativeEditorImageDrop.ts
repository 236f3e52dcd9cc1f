import type { Editor } from '@tiptap/core';
import { useEffect } from 'react';
import { isSupportedImagePath, readDroppedImageFiles } from '../../platform/droppedImages';
import {
  normalizeDroppedPath,
  onNativeFileDrop,
  resolveNativeDragClientPoint,
  windowScaleFactor,
  type NativeFileDropEvent,
} from '../../platform/nativeDragDrop';
import { isNativeRuntime } from '../../platform/runtime';
import { errorText } from './errorText';
import { useLatestRef } from '../shared/useLatestRef';
import {
  documentPositionAt,
  insertDroppedImages,
  isPointInNoteEditor,
  type AddImage,
} from './insertDroppedImages';

function imagePaths(paths: readonly string[] | undefined): string[] {
  return (paths ?? []).map(normalizeDroppedPath).filter(isSupportedImagePath);
}

/**
 * Inside the shell, files dropped from the file manager arrive as the
 * shell's drop events; the images among them are read natively and
 * inserted where they were dropped on the note body.
 */
export function useNativeEditorImageDrop(editor: Editor | null, onAddImage: AddImage): void {
  const editorRef = useLatestRef(editor);
  const onAddImageRef = useLatestRef(onAddImage);

  useEffect(() => {
    if (!isNativeRuntime()) return;
    let mounted = true;
    let remembered: string[] = [];

    const drop = async (event: NativeFileDropEvent) => {
      let paths = imagePaths(event.paths);
      if (paths.length === 0) paths = remembered;
      remembered = [];
      if (paths.length === 0) return;
      const scale = await windowScaleFactor().catch(() => 1);
      const point = resolveNativeDragClientPoint(
        event.position ?? { x: -1, y: -1 },
        scale,
        isPointInNoteEditor,
      );
      if (!isPointInNoteEditor(point.x, point.y)) return;
      const current = editorRef.current;
      if (!mounted || !current || current.isDestroyed || !current.isEditable) return;
      const position = documentPositionAt(current, point.x, point.y);
      try {
        const files = await readDroppedImageFiles(paths);
        if (files.length === 0) return;
        await insertDroppedImages(current, files, position, onAddImageRef.current);
      } catch (failure) {
        console.error('Image drop failed', failure);
        window.alert(errorText(failure));
      }
    };

    const unlisten = onNativeFileDrop((event) => {
      if (event.type === 'enter') remembered = imagePaths(event.paths);
      else if (event.type === 'leave') remembered = [];
      else if (event.type === 'drop') void drop(event);
    });
    return () => {
      mounted = false;
      remembered = [];
      unlisten();
    };
  }, [editorRef, onAddImageRef]);
}
