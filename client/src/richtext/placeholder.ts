export const DEFAULT_PLACEHOLDER = 'Escribe una descripción…  (escribe / para comandos)';
