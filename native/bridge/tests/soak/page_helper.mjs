// Installed in each instance's page: one workload step as the interface makes
// it (the store command, then a nudge of the sync thread without waiting, as
// the native repository does after every write), answered with what the
// store acknowledged. Times are the page's clock, which is the store's.
export const PAGE_HELPER = `
window.__soak = (() => {
  const invoke = (command, payload) =>
    window.vexaluneShell.invoke(command, payload === undefined ? undefined : { payload });
  const nudge = () => { window.vexaluneShell.invoke('vx_sync_now').catch(() => {}); };
  const state = (n) => ({ folderId: n.folderId, title: n.title, content: n.content,
    archivedAt: n.archivedAt ?? null, trashedAt: n.trashedAt ?? null, updatedAt: n.updatedAt });
  const doc = (text, images = []) => ({ type: 'doc', content: [
    { type: 'paragraph', content: [{ type: 'text', text }] },
    ...images.map((attachmentId) => ({ type: 'image', attrs: { attachmentId, alt: null, widthPercent: 100 } })) ] });
  const imagesOf = (content) => (content?.content ?? [])
    .filter((n) => n.type === 'image' && n.attrs?.attachmentId).map((n) => n.attrs.attachmentId);
  // A write that answers nothing (move, archive, trash): exact when no sync
  // apply came between the reads around it (an apply raises the revision).
  async function flagged(op, write) {
    const before = await invoke('vx_get_note', { id: op.noteId });
    if (!before) return { rejected: 'not-found' };
    const startedAt = Date.now();
    await write();
    const endedAt = Date.now();
    nudge();
    const after = await invoke('vx_get_note', { id: op.noteId });
    if (after && after.revision === before.revision)
      return { note: { id: op.noteId, state: state(after) } };
    return { note: { id: op.noteId, ambiguous: { startedAt, endedAt } } };
  }
  async function save(noteId, change) {
    const before = await invoke('vx_get_note', { id: noteId });
    if (!before) return { rejected: 'not-found' };
    const next = change(before);
    const receipt = await invoke('vx_save_note',
      { noteId, expectedRevision: before.revision, title: next.title, content: next.content });
    nudge();
    // The note as stored, when nothing came between; else as it was sent.
    const after = await invoke('vx_get_note', { id: noteId });
    if (after && after.revision === receipt.revision) return { note: { id: noteId, state: state(after) } };
    return { note: { id: noteId, state: { ...state(before), ...next, updatedAt: receipt.updatedAt } } };
  }
  const steps = {
    async createNote(op) {
      const n = await invoke('vx_create_note', { folderId: op.folderId, title: op.title, content: doc(op.text) });
      nudge();
      return { note: { id: n.id, state: state(n), created: true } };
    },
    edit: (op) => save(op.noteId, (n) => ({ title: op.title, content: doc(op.text, imagesOf(n.content)) })),
    move: (op) => flagged(op, () => invoke('vx_move_note', { noteId: op.noteId, folderId: op.folderId })),
    archive: (op) => flagged(op, () => invoke('vx_set_archived', { noteId: op.noteId, archived: op.on })),
    trash: (op) => flagged(op, () => invoke('vx_set_trashed', { noteId: op.noteId, trashed: op.on })),
    async addPicture(op) {
      const a = await invoke('vx_add_attachment',
        { originalName: op.name, mediaType: 'image/png', bytesBase64: op.bytesBase64 });
      nudge();
      const attachment = { id: a.id };
      try {
        await invoke('vx_link_attachment', { noteId: op.noteId, attachmentId: a.id });
        nudge();
        const saved = await save(op.noteId, (n) => ({ title: n.title,
          content: { ...n.content, content: [...(n.content?.content ?? []),
            { type: 'image', attrs: { attachmentId: a.id, alt: null, widthPercent: 100 } }] } }));
        return { ...saved, attachment };
      } catch (error) {
        return { attachment, rejected: error?.code ?? String(error) };
      }
    },
    async createFolder(op) {
      const f = await invoke('vx_create_folder', { name: op.name, parentId: op.parentId });
      nudge();
      return { folder: { id: f.id, state: { parentId: f.parentId ?? null, name: f.name, updatedAt: f.updatedAt } } };
    },
    async deleteFolder(op) {
      await invoke('vx_delete_folder', { id: op.folderId });
      nudge();
      return { deletedFolder: op.folderId };
    },
  };
  return {
    async run(op) {
      try {
        return await steps[op.kind](op);
      } catch (error) {
        return { rejected: error?.code ?? String(error), message: error?.message };
      }
    },
  };
})();
return null;`;
