// What other parts of the interface use of notes: the screen behind "/notas".
export { NotesScreen } from './NotesScreen';
