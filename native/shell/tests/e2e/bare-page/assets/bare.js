// A page that never starts the library nor answers the shell: the shell's
// own suites play the interface's part themselves.
document.getElementById('root').textContent = 'Vexalune';
